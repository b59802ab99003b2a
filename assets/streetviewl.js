// Script of the start page (page/home.html) and of the local service's
// pages.
//
// Start page: load_list() runs when the page has loaded. It adds the way
// to the service's search page beside the search box, shows the
// search box empty (with a hint) where the page holds the word "ALL", which
// lists every entry; says so when the list is empty or the search found
// nothing; gives entries without a title a visible placeholder; marks the
// search key wherever it occurs in the keyword lines; and brings the list
// back to where it was scrolled when the user left it, or else puts the
// focus in the search box. viewlink(n) opens entry n in the viewer: it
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
// What an entry without a title shows instead.
var kUntitled = "（無題）";
// The question before leaving a form with changes.
var kLeaveQuestion = "入力した内容はまだ保存されていません。保存せずにこのページを離れますか？";
// Where the start page keeps its scroll position when it is left.
var kScrollSlot = "kelvanis.list-scroll";

// The search box of the form "sform".
function search_box() {
  var form = document.forms["sform"];
  if (form && form.elements["key"]) return form.elements["key"];
  return document.querySelector('input[name="key"]');
}

// Gives `element` (an entry's title) the placeholder when its text is blank.
function name_if_untitled(element) {
  if (element.textContent.trim() !== "") return;
  var placeholder = document.createElement("span");
  placeholder.className = "untitled";
  placeholder.appendChild(document.createTextNode(kUntitled));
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
    start.appendChild(document.createTextNode("新規作成"));
    note.appendChild(document.createTextNode("まだ項目がありません。上の「"));
    note.appendChild(start);
    note.appendChild(document.createTextNode("」から最初の項目を登録できます。"));
  } else {
    note.appendChild(document.createTextNode("「" + key + "」に一致する項目はありません。"));
  }
  place.appendChild(note);
}

// The scroll position of the list for `key` as it was when left, once.
function take_scroll(key) {
  try {
    var saved = JSON.parse(sessionStorage.getItem(kScrollSlot) || "null");
    sessionStorage.removeItem(kScrollSlot);
    return saved && saved.key === key ? saved.y : null;
  } catch (e) {
    return null;
  }
}

function keep_scroll(key) {
  try {
    sessionStorage.setItem(kScrollSlot, JSON.stringify({ key: key, y: window.scrollY }));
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

// A link to the service's search page (py/p/search.py beside the viewer
// that the form "mform" posts to), after the search box's row.
function add_search_link(box) {
  var form = document.forms["mform"];
  var viewer = form ? form.getAttribute("action") || "" : "";
  var at = viewer.lastIndexOf("py/p/view.py");
  if (at < 0 || document.getElementById("findlink")) return;
  var link = document.createElement("a");
  link.id = "findlink";
  link.href = viewer.substring(0, at) + "py/p/search.py";
  link.title = "読みやローマ字でも、タイトル・説明・キーワード・ルートから探す (Ctrl+K)";
  link.textContent = "すべての項目から探す";
  box.parentNode.appendChild(document.createTextNode("\u00a0\u00a0"));
  box.parentNode.appendChild(link);
}

function load_list() {
  var box = search_box();
  if (box) {
    label_search_box(box);
    add_search_link(box);
  }
  var key = box ? box.value : "";
  var all = key === "" || key === kAllKey;
  if (box) {
    box.placeholder = "空欄ですべての項目を表示";
    if (all) box.value = "";
  }
  var links = document.querySelectorAll('a[href^="javascript:viewlink("]');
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
  // A list shown again from the browser's cache has its position already.
  window.addEventListener("pageshow", function (event) {
    if (event.persisted) take_scroll(list_key);
  });
  // The search box takes the keys, except on the way back into a scrolled
  // list, where they go on scrolling it.
  var y = take_scroll(list_key);
  if (y) {
    window.scrollTo(0, y);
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
  return ["nform", "eform"]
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
    document.body.dataset.dirty = "1";
  } else {
    delete document.body.dataset.dirty;
  }
}

// A page shown again by going back may hold a form that was already saved
// from it (history.state says which): an emptied new-entry form, or the
// edit form's values taken as the saved ones.
function forget_saved_form() {
  var saved = history.state && history.state.kelvanisSaved;
  if (!saved) return;
  var form = document.forms[saved];
  if (form && saved === "nform") form.reset();
  if (form && saved === "eform") {
    text_fields(form).forEach(function (field) { field.defaultValue = field.value; });
  }
  history.replaceState(null, "");
}

function setup_site_page() {
  entry_forms().forEach(function (form) {
    var title = form.elements["title"];
    if (title) title.placeholder = "タイトルを入力してください（空欄でも保存できます）";
  });
  var heading = document.querySelector(".entry .etitle");
  if (heading) name_if_untitled(heading);

  document.addEventListener("input", update_dirty);
  window.addEventListener("submit", function (event) {
    if (event.defaultPrevented) return;
    var form = event.target;
    if (entry_forms().indexOf(form) >= 0) history.replaceState({ kelvanisSaved: form.name }, "");
    delete document.body.dataset.dirty;
  });
  window.addEventListener("beforeunload", function (event) {
    if (document.body.dataset.dirty !== "1") return;
    event.preventDefault();
    event.returnValue = kLeaveQuestion;
    return kLeaveQuestion;
  });
  window.addEventListener("pageshow", function () {
    forget_saved_form();
    update_dirty();
    var form = document.forms["nform"];
    if (form && form.elements["title"]) form.elements["title"].focus();
  });
}

document.addEventListener("DOMContentLoaded", function () {
  if (document.body.classList.contains("site")) setup_site_page();
});
