// Ctrl+F: the start page's search box takes the focus, its text selected.
(function () {
  var form = document.forms[kSearchForm];
  var box = form && form.elements[kSearchKey];
  if (box) {
    box.focus();
    box.select();
  }
})();
