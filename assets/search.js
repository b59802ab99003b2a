// Script of the local service's search page (py/p/search.py).
//
// Every change of the box asks find.py beside the page for the entries that
// match and shows them under it, in place of the previous results only when
// the answer has come (the list never goes blank between keys); while an
// input method composes, the search waits for the composition to end, and
// the results stay those of the text before it. The first result is
// selected; the arrow keys move the selection, Enter or a click opens the
// entry's viewer (view.py?id=N). Answers never come from a cache: each
// request carries a fresh nonce. Once the results are painted, the document
// title names the query (the benchmark of the window waits for it). While
// the program is still preparing its index at start, the answer says so;
// the page shows 準備中… and asks again shortly.
//
// The page shown again (Back, Forward) shows the query of its results: the
// browser's cache of pages keeps the list but empties the box, and a page
// loaded afresh has neither, so the query is kept in the history entry and
// put back, and asked again (an entry may have changed meanwhile).
//
// For screen readers the box is a combobox of the list, a listbox whose
// options carry aria-selected; the selected one is the box's (or, once the
// list has the focus, the list's) active descendant, which is read as it
// changes. The count of results is a polite live region (the page's HTML).
// Tab from the box goes to the list, where the same keys work.
//
// Entry data is only ever handled as text (text nodes), never parsed as
// markup.

"use strict";

(function () {
  var box = document.getElementById("q");
  var list = document.getElementById("results");
  var count = document.getElementById("count");
  var stale = document.getElementById("stale");
  if (!box || !list || !count) return;

  var composing = false;
  var asked = 0; // number of the latest request
  var askedFor = ""; // and its query; an empty box needs no answer
  var shownFor = ""; // the query of the results on show
  var selected = -1;
  var kPendingRetryMs = 40; // between questions while the index is prepared

  // The count's text, in an element of its own each time it changes: a
  // screen reader hears a live region's new text when a child is added
  // (the same text again adds nothing, and is not said again).
  function setCount(text) {
    if (count.textContent === text) return;
    count.textContent = "";
    if (text === "") return;
    var line = document.createElement("p");
    line.textContent = text;
    count.appendChild(line);
  }

  function items() {
    return list.querySelectorAll("li.hit");
  }

  // The element that has the focus among the box and the list tells a
  // screen reader which result is selected.
  function markActive() {
    var hit = items()[selected];
    [box, list].forEach(function (element) {
      if (hit && document.activeElement === element) {
        element.setAttribute("aria-activedescendant", hit.id);
      } else {
        element.removeAttribute("aria-activedescendant");
      }
    });
  }

  function select(index) {
    var hits = items();
    if (selected >= 0 && selected < hits.length) {
      hits[selected].classList.remove("selected");
      hits[selected].setAttribute("aria-selected", "false");
    }
    selected = hits.length ? Math.max(0, Math.min(index, hits.length - 1)) : -1;
    if (selected >= 0) {
      hits[selected].classList.add("selected");
      hits[selected].setAttribute("aria-selected", "true");
      hits[selected].scrollIntoView({ block: "nearest" });
    }
    box.setAttribute("aria-expanded", hits.length ? "true" : "false");
    markActive();
  }

  function open(hit) {
    if (hit) window.location.href = "view.py?id=" + encodeURIComponent(hit.dataset.id);
  }

  // A MarkedText (pieces alternating unmarked and marked) as nodes of `parent`.
  function appendMarked(parent, pieces) {
    for (var i = 0; i < pieces.length; i++) {
      if (pieces[i] === "") continue;
      if (i % 2 === 1) {
        var mark = document.createElement("mark");
        mark.className = "kwmark";
        mark.textContent = pieces[i];
        parent.appendChild(mark);
      } else {
        parent.appendChild(document.createTextNode(pieces[i]));
      }
    }
  }

  function line(className, pieces) {
    var element = document.createElement("div");
    element.className = className;
    appendMarked(element, pieces);
    return element;
  }

  function hitItem(hit) {
    var item = document.createElement("li");
    item.className = "hit";
    item.id = "hit-" + hit.id;
    item.setAttribute("role", "option");
    item.setAttribute("aria-selected", "false");
    item.dataset.id = String(hit.id);
    item.appendChild(line("htitle", hit.title ? hit.marked.title : [kTexts.untitled]));
    if (hit.desc) item.appendChild(line("hdesc", hit.marked.desc));
    var foot = document.createElement("div");
    foot.className = "hfoot";
    if (hit.keywd) {
      var words = document.createElement("span");
      words.className = "hkwd";
      appendMarked(words, hit.marked.keywd);
      foot.appendChild(words);
    }
    var date = document.createElement("span");
    date.className = "hdate";
    date.textContent = hit.edate;
    foot.appendChild(date);
    item.appendChild(foot);
    // The route only where a word was found in it.
    if (hit.matched.indexOf("rout") >= 0) item.appendChild(line("hrout", hit.marked.rout));
    item.addEventListener("click", function () {
      open(item);
    });
    return item;
  }

  function show(query, answer) {
    list.textContent = "";
    selected = -1;
    shownFor = query;
    // Kept with the history entry, for the page shown again.
    history.replaceState(Object.assign({}, history.state, { kelvanisQuery: query }), "");
    // The database was locked: the answer may miss changes made elsewhere.
    if (stale) stale.hidden = !answer.stale;
    if (answer.error) {
      setCount(fill_text(kTexts.searchFailed, { error: answer.error }));
    } else if (query.trim() === "") {
      setCount("");
    } else if (answer.count === 0) {
      setCount(kTexts.notFound);
    } else {
      var shown = answer.results.length;
      setCount(
        fill_text(answer.count > shown ? kTexts.foundSome : kTexts.foundCount, {
          count: answer.count,
          shown: shown,
        })
      );
    }
    var fragment = document.createDocumentFragment();
    answer.results.forEach(function (hit) {
      fragment.appendChild(hitItem(hit));
    });
    list.appendChild(fragment);
    select(0);
    // Named in the title once the frame with the results is painted: the
    // task after the next animation frame runs after its painting.
    requestAnimationFrame(function () {
      setTimeout(function () {
        document.title = query ? fill_text(kTexts.searchTitleFor, { query: query }) : kTexts.searchTitle;
      }, 0);
    });
  }

  var sent = 0;
  function nonce() {
    return Date.now().toString(36) + "." + (++sent).toString(36);
  }

  // `retry` counts the questions asked again while the index is prepared.
  // Every question goes to an address of its own (a fresh nonce), so no
  // answer kept by the browser stands in for it.
  function search(retry) {
    var query = box.value;
    // The same text again: an input method may end one composition twice,
    // and an input event may follow its end.
    if (query === askedFor) return;
    askedFor = query;
    var number = ++asked;
    var request = new XMLHttpRequest();
    // A fresh nonce each time: the answer is never one kept from before.
    request.open("GET", "find.py?q=" + encodeURIComponent(query) + "&n=" + nonce());
    request.onload = function () {
      if (number !== asked) return; // a later keystroke has asked again
      var answer;
      try {
        answer = JSON.parse(request.responseText);
      } catch (error) {
        answer = { count: 0, results: [], error: kTexts.unreadableAnswer };
      }
      if (answer.pending) {
        // The index is still being prepared: say so, and ask again soon.
        setCount(kTexts.preparing);
        setTimeout(function () {
          if (number !== asked) return;
          askedFor = null;
          search((retry || 0) + 1);
        }, kPendingRetryMs);
        return;
      }
      show(query, answer);
    };
    request.onerror = function () {
      if (number === asked) show(query, { count: 0, results: [], error: kTexts.noAnswer });
    };
    request.send();
  }

  box.addEventListener("compositionstart", function () {
    composing = true;
  });
  box.addEventListener("compositionend", function () {
    composing = false;
    search();
  });
  box.addEventListener("input", function (event) {
    if (!composing && !event.isComposing) search();
  });
  // The keys that move the selection and open a result, in the box and in
  // the list alike.
  function onKey(event) {
    if (event.isComposing || event.keyCode === 229) return; // the input method's keys
    if (event.key === "ArrowDown") {
      select(selected + 1);
    } else if (event.key === "ArrowUp") {
      select(selected - 1);
    } else if (event.key === "Home" && event.currentTarget === list) {
      select(0);
    } else if (event.key === "End" && event.currentTarget === list) {
      select(items().length - 1);
    } else if (event.key === "Enter") {
      open(items()[selected]);
    } else {
      return;
    }
    event.preventDefault();
  }
  box.addEventListener("keydown", onKey);
  list.addEventListener("keydown", onKey);
  box.addEventListener("focus", markActive);
  box.addEventListener("blur", markActive);
  list.addEventListener("focus", markActive);
  list.addEventListener("blur", markActive);

  // Shown again from the browser's cache of pages: the box, which the cache
  // empties (autocomplete="off", after this event), gets the query of the
  // list back, and the list is asked afresh.
  window.addEventListener("pageshow", function (event) {
    if (!event.persisted) return;
    setTimeout(function () {
      if (box.value !== shownFor) box.value = shownFor;
      askedFor = null;
      if (box.value) search();
    }, 0);
  });

  // Loaded afresh for a history entry: its query, searched again.
  var kept = history.state && history.state.kelvanisQuery;
  if (typeof kept === "string") box.value = kept;
  box.focus();
  if (box.value) search();
})();
