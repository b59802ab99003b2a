// Part of the edit form's page of the local service: whenever the page is
// shown (also again from the browser's history), it asks whether the entry
// is still stored; when it was deleted meanwhile, the page says so and the
// form saves a new entry. The form and field names are from
// script/names.txt.
(function () {
  var form = document.forms[kEditForm];
  if (!form) return;
  var id = form.elements[kIdField].value;
  function gone() {
    var note = document.createElement("p");
    note.className = "error gone";
    note.textContent = "番号 " + id + " の項目は削除されています。更新はできません。" +
        "下の「新しい項目として保存」から、この内容を新しい項目として保存できます。";
    form.parentNode.insertBefore(note, form.previousElementSibling);
    form.previousElementSibling.textContent = "新しい項目として保存";
    form.action = "new_entry.py";
    form.removeChild(form.elements[kIdField]);
    form.querySelector("input[type=submit]").value = "新しい項目として保存";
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
