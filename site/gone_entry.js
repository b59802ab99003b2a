// Part of the edit form's page of the local service: whenever the page is
// shown (also again from the browser's history), it asks whether the entry
// is still stored; when it was deleted meanwhile, the page says so and the
// form saves a new entry. When the database cannot be read, the page says
// that instead, with the steps to recover, and the form stays an edit of
// this entry. The form and field names are from script/names.txt; the
// words are the page's kTexts (assets/texts.js).
(function () {
  var form = document.forms[kEditForm];
  if (!form) return;
  var id = form.elements[kIdField].value;
  function gone() {
    var note = document.createElement("p");
    note.className = "error gone";
    note.textContent = fill_text(kTexts.entryGone, { id: id });
    form.parentNode.insertBefore(note, form.previousElementSibling);
    form.previousElementSibling.textContent = kTexts.saveAsNew;
    form.action = "new_entry.py";
    form.removeChild(form.elements[kIdField]);
    form.querySelector("input[type=submit]").value = kTexts.saveAsNew;
    var remove = document.forms[kDeleteForm];
    if (remove) remove.parentNode.removeChild(remove);
  }
  // The database cannot be read: whether the entry is still stored cannot
  // be told, so the form stays as it is, under the file's problem and the
  // steps to recover, said once.
  function unknown(problem, advice) {
    if (document.querySelector(".error.unknown")) return;
    var note = document.createElement("div");
    note.className = "error unknown";
    [problem].concat(String(advice || "").split("\n")).forEach(function (line) {
      if (!line) return;
      var paragraph = document.createElement("p");
      paragraph.textContent = line;
      note.appendChild(paragraph);
    });
    form.parentNode.insertBefore(note, form.previousElementSibling);
  }
  window.addEventListener("pageshow", function () {
    if (!form.elements[kIdField]) return;
    var request = new XMLHttpRequest();
    request.open("GET", "exists.py?id=" + encodeURIComponent(id) + "&n=" +
                 Date.now() + "-" + Math.random());
    request.onload = function () {
      try {
        var answer = JSON.parse(request.responseText);
        if (answer.exists === false) gone();
        if (answer.exists === null && answer.problem) unknown(answer.problem, answer.advice);
      } catch (e) {
      }
    };
    request.send();
  });
})();
