// Script of the start page (page/home.html) and of the local service's
// pages. The names it shares with the program (the forms, the unsaved
// mark: kSearchForm, kUnsavedMark and the like) are from script/names.txt;
// the build puts them before this text in the program folder's copy.
//
// Start page: as soon as the document is parsed, the loose nodes of the
// entry list are grouped into blocks of kBlockEntries entries, which the
// stylesheet keeps out of layout while they are off screen
// (content-visibility), each with an estimate of its height from the
// lengths of its texts, so that a list of thousands of entries shows as soon
// as its first entries are laid out and the scroll bar still has about its
// real length. Until the list is grouped the stylesheet keeps it out of
// layout altogether. Only the first block is made before the first frame;
// the entries after it wait in a hidden cell, out of style and layout, and
// go into blocks a few at a time after that frame (the browser's find sees
// them from then on). In a block each entry is an item of a list (the cell
// that shows the list is the list), and a description longer than
// kShortLines lines shows only those lines, with a button after its date
// that shows the whole text in place and then folds it again; the text
// hidden meanwhile is only clipped, so find and a screen reader still have
// all of it. The entry's own page shows the whole text. load_list() runs when the page has loaded. It adds the
// way to the program's search page beside the search box, shows the search
// box empty (with a hint) where the page holds the word "ALL", which lists
// every entry; says so when the list is empty or the search found nothing,
// and then links to the same text on the search page; gives entries without
// a title a visible placeholder; marks the search key wherever it occurs in
// the keyword lines; and brings the list back to where it was scrolled when
// the user left it (to the same entry, by its number, since the heights of
// blocks not yet laid out are only estimates), or else puts the focus in the
// search box. viewlink(n) opens entry n in the viewer: it
// copies the entry's hidden fields into the form "mform" and submits it.
//
// Service pages (body class "site"): the new-entry form "nform" gets the
// focus in its title, and the title fields a hint that they may stay empty.
// While a field of "nform" or "eform" differs from what the page was shown
// with, the body carries data-dirty="1", and leaving the page (a link, Back,
// a load the window starts) asks first: the page's "beforeunload" with the
// question as its message. The window reads the mark before it closes, and
// removes it once it has asked the user itself, so that the page does not
// ask a second time. Submitting a form removes it too. A form that was saved
// and is shown again by going back is not taken for a fresh one: the
// new-entry form is emptied, the edit form counts as unchanged.
//
// Entry data is only ever handled as text (input values, text nodes), never
// parsed as markup.

"use strict";

// The search key that lists every entry; the page file holds it in the box.
var kAllKey = "ALL";
// The program's own search page, served by the local service whatever
// home_url names (app/form1.cc opens the same page for Ctrl+K).
var kSearchPage = "kelvanis://site/py/p/search.py";
// Where the start page keeps its scroll position when it is left.
var kScrollSlot = "kelvanis.list-scroll";
// Entries in one block of the list.
var kBlockEntries = 50;
// Lines of a long description on the start page until the whole is asked for.
var kShortLines = 3;
// Milliseconds of one turn of putting entries into blocks once the start of
// the list is on screen (the frame after it lays out their style too).
var kTurnMs = 16;
// The links that open an entry; their number is the entry's.
var kEntryLinks = 'a[href^="javascript:viewlink("]';

// Until the list is grouped, the stylesheet keeps it out of layout (the
// class on the root element; without this script the list shows as it is).
document.documentElement.classList.add("kv-grouping");

// The search box of the start page's search form.
function search_box() {
  var form = document.forms[kSearchForm];
  if (form && form.elements[kSearchKey]) return form.elements[kSearchKey];
  return document.querySelector('input[name="' + kSearchKey + '"]');
}

// Gives `element` (an entry's title) the placeholder when its text is blank.
function name_if_untitled(element) {
  if (element.textContent.trim() !== "") return;
  var placeholder = document.createElement("span");
  placeholder.className = "untitled";
  placeholder.appendChild(document.createTextNode(kTexts.untitled));
  element.appendChild(placeholder);
}

// Wraps every occurrence of `key` in the text below `element` in a
// <mark class="kwmark">, splitting text nodes; the text itself is unchanged.
function mark_key(element, key) {
  var walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT, null);
  var nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  nodes.forEach(function (node) {
    var text = node.nodeValue;
    if (text.indexOf(key) < 0) return;
    var pieces = document.createDocumentFragment();
    var from = 0;
    var at;
    while ((at = text.indexOf(key, from)) >= 0) {
      if (at > from) pieces.appendChild(document.createTextNode(text.substring(from, at)));
      var mark = document.createElement("mark");
      mark.className = "kwmark";
      mark.appendChild(document.createTextNode(key));
      pieces.appendChild(mark);
      from = at + key.length;
    }
    if (from < text.length) pieces.appendChild(document.createTextNode(text.substring(from)));
    node.parentNode.replaceChild(pieces, node);
  });
}

// The note in place of an empty list: a first-run hint that points at the
// new-entry link, or that nothing matched `key`.
function show_empty_list(key, all) {
  var place = document.getElementById("addlst");
  if (!place) return;
  var note = document.createElement("p");
  note.className = "empty-note";
  if (all) {
    var link = document.querySelector('a[href*="py/p/new.py"]');
    var start = document.createElement(link ? "a" : "span");
    if (link) start.href = link.getAttribute("href");
    start.appendChild(document.createTextNode(kTexts.newEntry));
    var around = kTexts.noEntries.split("{link}");
    note.appendChild(document.createTextNode(around[0]));
    note.appendChild(start);
    note.appendChild(document.createTextNode(around.slice(1).join("")));
  } else {
    // The start page matches keywords by exact characters; the search page
    // also finds readings, romaji and every field.
    note.appendChild(document.createTextNode(fill_text(kTexts.noMatch, { key: key })));
    var further = document.createElement("a");
    further.id = "findfurther";
    further.href = kSearchPage + "?q=" + encodeURIComponent(key);
    further.appendChild(document.createTextNode(kTexts.searchFurther));
    note.appendChild(further);
  }
  place.appendChild(note);
}

// The scroll position of the list for `key` as it was when left, once: the
// entry at the top of the view and the offset from its title.
function take_scroll(key) {
  try {
    var saved = JSON.parse(sessionStorage.getItem(kScrollSlot) || "null");
    sessionStorage.removeItem(kScrollSlot);
    return saved && saved.key === key && saved.entry ? saved : null;
  } catch (e) {
    return null;
  }
}

function keep_scroll(key) {
  try {
    var at = entry_in_view();
    sessionStorage.setItem(
      kScrollSlot,
      JSON.stringify({ key: key, entry: at ? at.entry : 0, offset: at ? at.offset : 0 })
    );
  } catch (e) {
    // Without storage the list just opens at its top.
  }
}

// Names the search box for assistive technology after the label in front of
// it (the page's <b>キーワード：</b>), which the page's markup does not tie to
// the box; the placeholder is only a hint.
function label_search_box(box) {
  if (box.labels && box.labels.length > 0) return;
  var label = box.previousElementSibling;
  if (!label || label.tagName !== "B") return;
  if (!label.id) label.id = "keylabel";
  box.setAttribute("aria-labelledby", label.id);
}

// A link to the program's search page, after the search box's row.
function add_search_link(box) {
  if (document.getElementById("findlink")) return;
  var link = document.createElement("a");
  link.id = "findlink";
  link.href = kSearchPage;
  link.title = kTexts.searchLinkHint;
  link.textContent = kTexts.searchLink;
  box.parentNode.appendChild(document.createTextNode("\u00a0\u00a0"));
  box.parentNode.appendChild(link);
}

// --- The list in blocks ---

// The table cell that holds the list, or null when the page has none.
function list_cell() {
  var end = document.getElementById("addlst");
  return end && end.parentNode && end.parentNode.nodeName === "TD" ? end.parentNode : null;
}

// The width in pixels that `text` takes at `size` pixels, about: full-width
// characters take 1em, the others about half of it.
function text_width(text, size) {
  var width = 0;
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    width += c >= 0x2e80 && !(c >= 0xff61 && c <= 0xff9f) ? 1 : c >= 0xd800 && c < 0xdc00 ? 0 : 0.55;
  }
  return width * size;
}

// Lines that `text` takes in `room` pixels at `size`; line breaks kept
// when `pre`.
function line_count(text, size, room, pre) {
  if (text === "") return 0;
  var parts = pre ? text.split("\n") : [text];
  var lines = 0;
  for (var i = 0; i < parts.length; i++) {
    lines += Math.max(1, Math.ceil(text_width(parts[i], size) / room));
  }
  return lines;
}

// The estimated height in pixels of entry `n` at the width `room`,
// from its hidden fields: title, description and keyword lines, the date
// line and the space above.
function entry_height(n, room) {
  var field = function (name) {
    var input = document.getElementById(name + n);
    return input ? input.value : "";
  };
  var font = 15;
  var line = font * 1.6;
  var title = Math.max(1, line_count(n + "\u00a0" + field("etitle"), font, room, false));
  var des = Math.min(kShortLines, line_count(field("edes"), font * 0.93, room - font * 1.5, true));
  var keywd = Math.max(1, line_count("キーワード:\u00a0" + field("ekeywd"), font * 0.8, room, false));
  return font * 0.9 + title * line + (des ? des * font * 1.4 + 3 : 0) + line + keywd * line;
}

// Whether `node` begins an entry of the list after its first: a paragraph
// with the entry's number and title.
function is_entry_start(node) {
  return node.nodeName === "P" && node.querySelector(kEntryLinks) !== null;
}

// The node that begins the entry `count` entries after the one that begins
// at `from` (a sibling of it), or `stop` (null: the last node) when the list
// ends before.
function after_entries(from, stop, count) {
  var started = 0;
  for (var node = from; node && node !== stop; node = node.nextSibling) {
    if (node === from || is_entry_start(node)) {
      if (started === count) return node;
      started++;
    }
  }
  return stop;
}

// Moves the sibling nodes from `from` up to `stop` (null: to the last)
// to the end of `into`.
function move_nodes(from, stop, into) {
  for (var node = from; node && node !== stop; ) {
    var next = node.nextSibling;
    into.appendChild(node);
    node = next;
  }
}

// The list while its entries are being put into blocks after the first
// frame, or null:
//  cell: the list's cell, hidden, which still holds those entries;
//  spacer: the height they will take, about, in the cell that shows the list;
//  left: how many there are; per_entry: the estimated height of one;
//  room, factor: the width of the text and the scale of the estimates.
var waiting_list = null;

// A block of the entries from `from` up to `stop`, placed before `place`,
// with a height estimated from its texts (entry_height); returns the block.
// Each entry goes into an item of its own (entry_item).
function make_block(from, stop, place, room) {
  var block = document.createElement("div");
  block.className = "kv-block";
  var item = null;
  for (var node = from; node && node !== stop; ) {
    var next = node.nextSibling;
    if (!item || is_entry_start(node)) {
      if (item) entry_item(item, room);
      item = document.createElement("div");
      item.className = "kv-entry";
      item.setAttribute("role", "listitem");
      block.appendChild(item);
    }
    item.appendChild(node);
    node = next;
  }
  if (item) entry_item(item, room);
  place.parentNode.insertBefore(block, place);
  var list = block.parentNode;
  if (list && !list.hasAttribute("role")) {
    list.setAttribute("role", "list");
    list.setAttribute("aria-label", kTexts.entryList);
  }
  var links = block.querySelectorAll(kEntryLinks);
  var height = 0;
  for (var i = 0; i < links.length; i++) height += entry_height(entry_number(links[i]), room);
  block.kvEstimate = height;
  return block;
}

// Finishes the item of one entry: a description longer than kShortLines
// lines at the width `room` (as estimated from its text) is shown short,
// with the button that shows the whole after the date line's date.
function entry_item(item, room) {
  var link = item.querySelector(kEntryLinks);
  var des = item.querySelector(".ctby");
  if (!link || !des) return;
  var n = entry_number(link);
  var input = document.getElementById("edes" + n);
  var text = input ? input.value : des.textContent;
  if (line_count(text, 15 * 0.93, room - 15 * 1.5, true) <= kShortLines) return;
  var date = des.nextElementSibling;
  if (!date) return;
  des.id = "kvdes" + n;
  des.classList.add("kv-short");
  var button = document.createElement("button");
  button.type = "button";
  button.className = "kv-whole";
  button.setAttribute("aria-controls", des.id);
  button.setAttribute("aria-expanded", "false");
  button.textContent = kTexts.showWhole;
  date.parentNode.insertBefore(button, date.nextSibling);
}

// Shows the whole description of the button's entry, or folds it again.
function toggle_whole(button) {
  var des = document.getElementById(button.getAttribute("aria-controls"));
  if (!des) return;
  var whole = button.getAttribute("aria-expanded") !== "true";
  des.classList.toggle("kv-short", !whole);
  button.setAttribute("aria-expanded", whole ? "true" : "false");
  button.textContent = whole ? kTexts.showLess : kTexts.showWhole;
}

document.addEventListener("click", function (event) {
  var button = event.target.closest ? event.target.closest("button.kv-whole") : null;
  if (button) toggle_whole(button);
});

// Gives `block` its estimated height times `factor` while it is not laid
// out (a block that was laid out keeps its real height).
function size_block(block, factor) {
  block.style.containIntrinsicSize = "auto 1px auto " + Math.round(block.kvEstimate * factor) + "px";
}

// Puts the first kBlockEntries entries of the list (the nodes from its
// first entry to "addlst") into a block. When there are more, the block
// goes into a new cell in front of the list's, and the list's cell is
// hidden (out of style and layout, which its thousands of nodes would
// take long) until make_more_blocks() has moved every entry into a block
// after the first frame. Each entry after the first starts with a
// paragraph, which holds its number and title. Runs once.
function group_list() {
  var root = document.documentElement;
  try {
    var cell = list_cell();
    if (!cell || waiting_list || cell.querySelector(".kv-block") || !cell.querySelector(kEntryLinks)) {
      return;
    }
    var end = document.getElementById("addlst");
    var room = Math.max(200, Math.min(document.body.clientWidth, 945) - 45 - 30);
    var rest = after_entries(cell.firstChild, end, kBlockEntries);
    if (rest === end) {
      size_block(make_block(cell.firstChild, end, end, room), 1);
      return;
    }
    var shown = cell.cloneNode(false);
    var spacer = document.createElement("div");
    spacer.className = "kv-spacer";
    shown.appendChild(spacer);
    cell.parentNode.insertBefore(shown, cell);
    cell.classList.add("kv-waiting");
    var first = make_block(cell.firstChild, rest, spacer, room);
    size_block(first, 1);
    waiting_list = {
      cell: cell,
      spacer: spacer,
      left: waiting_entries(cell),
      per_entry: first.kvEstimate / kBlockEntries,
      room: room,
      factor: 1,
    };
    size_spacer();
    // Once the first block is laid out, its real height tells how far the
    // estimates are off on this screen; the others are scaled alike.
    if (window.ResizeObserver) {
      var observer = new ResizeObserver(function () {
        var real = first.getBoundingClientRect().height;
        if (Math.abs(real - first.kvEstimate) < 1) return;
        observer.disconnect();
        var factor = Math.min(2, Math.max(0.5, real / first.kvEstimate));
        var blocks = document.querySelectorAll(".kv-block");
        for (var b = 1; b < blocks.length; b++) size_block(blocks[b], factor);
        if (waiting_list) {
          waiting_list.factor = factor;
          size_spacer();
        }
      });
      observer.observe(first);
    }
    window.addEventListener("load", function () {
      requestAnimationFrame(function () {
        setTimeout(make_more_blocks, 0);
      });
    });
  } finally {
    root.classList.remove("kv-grouping");
  }
}

// How many entries wait in `cell`: the page's entry count less the first
// block's, or else counted.
function waiting_entries(cell) {
  var count = document.querySelector('form[name="mform"] input[name="lcnt"]');
  var total = count ? parseInt(count.value, 10) : NaN;
  return total > kBlockEntries ? total - kBlockEntries : cell.querySelectorAll(kEntryLinks).length;
}

function size_spacer() {
  var list = waiting_list;
  list.spacer.style.height = Math.round(list.left * list.per_entry * list.factor) + "px";
}

// Moves the entries still in the hidden cell into blocks in the shown one,
// for kTurnMs at a time, each time once the page has had its turn; at once
// as far as entry `upto` when it is given. The last moves what is
// left of the hidden cell ("addlst", the template) and removes it.
function make_more_blocks(upto) {
  var list = waiting_list;
  if (!list) return;
  var end = document.getElementById("addlst");
  var target = upto ? entry_link(upto) : null;
  var wanted = function () {
    return target !== null && list.cell.contains(target);
  };
  var until = performance.now() + kTurnMs;
  while (performance.now() < until || wanted()) {
    var from = list.cell.firstChild;
    if (!from || from === end || !list.cell.querySelector(kEntryLinks)) {
      move_nodes(from, null, list.spacer.parentNode);
      list.spacer.parentNode.removeChild(list.spacer);
      list.cell.parentNode.removeChild(list.cell);
      waiting_list = null;
      // For the benchmark: when the whole list could be found.
      performance.mark("list-in-blocks");
      return;
    }
    var block = make_block(from, after_entries(from, end, kBlockEntries), list.spacer, list.room);
    size_block(block, list.factor);
    list.left = Math.max(0, list.left - kBlockEntries);
  }
  size_spacer();
  if (!upto) setTimeout(make_more_blocks, 0);
}

// The number of the entry that `link` opens.
function entry_number(link) {
  return Number(link.getAttribute("href").replace(/\D/g, ""));
}

document.addEventListener("DOMContentLoaded", group_list);

// The link of entry `n`.
function entry_link(n) {
  return document.querySelector('a[href="javascript:viewlink(' + n + ')"]');
}

// The number of the first entry whose title is in view, and how far the
// view's top is below that title's top; null at the top of the page.
function entry_in_view() {
  if (window.scrollY <= 0) return null;
  var blocks = document.querySelectorAll(".kv-block");
  var links = null;
  for (var b = 0; b < blocks.length; b++) {
    if (blocks[b].getBoundingClientRect().bottom > 0) {
      links = blocks[b].querySelectorAll(kEntryLinks);
      break;
    }
  }
  if (!links) links = document.querySelectorAll(".kv-block " + kEntryLinks);
  for (var i = 0; i < links.length; i++) {
    var top = links[i].getBoundingClientRect().top;
    if (top >= 0 || links[i].getBoundingClientRect().bottom > 0) {
      return { entry: entry_number(links[i]), offset: -top };
    }
  }
  return null;
}

// Scrolls so that entry `n`'s title is `offset` pixels above the view's top;
// again over the next frames, while the blocks around it are laid out and
// their real heights replace the estimates.
function scroll_to_entry(n, offset, frames) {
  var link = entry_link(n);
  if (!link) return;
  var block = link.closest(".kv-block");
  if (block && frames === undefined) {
    // Its block first, so that it is laid out.
    window.scrollTo(0, block.getBoundingClientRect().top + window.scrollY);
  }
  var left = frames === undefined ? 6 : frames;
  requestAnimationFrame(function () {
    var off = link.getBoundingClientRect().top + offset;
    if (Math.abs(off) >= 1) window.scrollBy(0, off);
    if (left > 0 && Math.abs(off) >= 1) scroll_to_entry(n, offset, left - 1);
  });
}

function load_list() {
  group_list();
  var box = search_box();
  if (box) {
    label_search_box(box);
    add_search_link(box);
  }
  var key = box ? box.value : "";
  var all = key === "" || key === kAllKey;
  if (box) {
    box.placeholder = kTexts.allPlaceholder;
    if (all) box.value = "";
  }
  var links = document.querySelectorAll(kEntryLinks);
  for (var i = 0; i < links.length; i++) name_if_untitled(links[i]);
  if (links.length === 0) show_empty_list(key, all);
  if (!all) {
    var template = document.getElementById("tmplate");
    var lines = document.querySelectorAll('[id="iskwd"]');
    for (var j = 0; j < lines.length; j++) {
      if (template && template.contains(lines[j])) continue;
      mark_key(lines[j], key);
    }
  }

  // Leaving the list keeps its position for the way back; a new search
  // starts at the top.
  var list_key = all ? kAllKey : key;
  var searching = false;
  if (box && box.form) box.form.addEventListener("submit", function () { searching = true; });
  window.addEventListener("pagehide", function () {
    if (!searching) keep_scroll(list_key);
  });
  // A list shown again from the browser's cache may be out of date (an
  // entry changed or deleted meanwhile, here or by another program): it is
  // loaded again, which writes it afresh, and the new page takes up the
  // position kept when this one was left.
  window.addEventListener("pageshow", function (event) {
    if (event.persisted) location.reload();
  });
  // The search box takes the keys, except on the way back into a scrolled
  // list, where they go on scrolling it.
  var at = take_scroll(list_key);
  if (at) {
    make_more_blocks(at.entry);
    scroll_to_entry(at.entry, at.offset);
  } else if (box) {
    box.focus();
  }
}

function viewlink(n) {
  var form = document.forms["mform"];
  if (!form || !document.getElementById("eid" + n)) return;
  var fields = {
    id: "eid",
    title: "etitle",
    des: "edes",
    keywd: "ekeywd",
    rout: "erout",
    date: "edate",
  };
  for (var name in fields) {
    var source = document.getElementById(fields[name] + n);
    var target = form.elements[name];
    if (target) target.value = source ? source.value : "";
  }
  form.submit();
}

// --- Forms of the local service ---

// The forms whose changes are guarded.
function entry_forms() {
  return [kNewEntryForm, kEditForm]
    .map(function (name) { return document.forms[name]; })
    .filter(function (form) { return form; });
}

// The text fields of `form` (inputs and text areas the user types into).
function text_fields(form) {
  return Array.prototype.filter.call(form.elements, function (field) {
    return field.type === "text" || field.type === "textarea";
  });
}

function form_changed(form) {
  return text_fields(form).some(function (field) {
    return field.value !== field.defaultValue;
  });
}

function update_dirty() {
  if (entry_forms().some(form_changed)) {
    document.body.dataset[kUnsavedMark] = "1";
  } else {
    delete document.body.dataset[kUnsavedMark];
  }
}

// A page shown again by going back may hold a form that was already saved
// from it (history.state says which): an emptied new-entry form, or the
// edit form's values taken as the saved ones.
function forget_saved_form() {
  var saved = history.state && history.state.kelvanisSaved;
  if (!saved) return;
  var form = document.forms[saved];
  if (form && saved === kNewEntryForm) form.reset();
  if (form && saved === kEditForm) {
    text_fields(form).forEach(function (field) { field.defaultValue = field.value; });
  }
  history.replaceState(null, "");
}

function setup_site_page() {
  entry_forms().forEach(function (form) {
    var title = form.elements["title"];
    if (title) title.placeholder = kTexts.titlePlaceholder;
  });
  var heading = document.querySelector(".entry .etitle");
  if (heading) name_if_untitled(heading);

  document.addEventListener("input", update_dirty);
  window.addEventListener("submit", function (event) {
    if (event.defaultPrevented) return;
    var form = event.target;
    if (entry_forms().indexOf(form) >= 0) history.replaceState({ kelvanisSaved: form.name }, "");
    delete document.body.dataset[kUnsavedMark];
  });
  window.addEventListener("beforeunload", function (event) {
    if (document.body.dataset[kUnsavedMark] !== "1") return;
    event.preventDefault();
    event.returnValue = kTexts.leaveQuestion;
    return kTexts.leaveQuestion;
  });
  window.addEventListener("pageshow", function () {
    forget_saved_form();
    update_dirty();
    var form = document.forms[kNewEntryForm];
    if (form && form.elements["title"]) form.elements["title"].focus();
  });
}

document.addEventListener("DOMContentLoaded", function () {
  if (document.body.classList.contains("site")) setup_site_page();
});
