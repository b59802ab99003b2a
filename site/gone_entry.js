// Part of the edit form's page of the local service: whenever the page is
// shown (also again from the browser's history), it asks whether the entry
// is still stored; when it was deleted meanwhile, the page says so and the
// form saves a new entry. The form and field names are from
// script/names.txt; the words are the page's kTexts (assets/texts.js).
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
  window.addEventListener("pageshow", function () {
    if (!form.elements[kIdField]) return;
    var request = new XMLHttpRequest();
    request.open("GET", "exists.py?id=" + encodeURIComponent(id) + "&n=" +
                 Date.now() + "-" + Math.random());
    request.onload = function () {
      try {
        if (JSON.parse(request.responseText).exists === false) gone();
      } catch (e) {
      }
    };
    request.send();
  });
})();
