// Ctrl+S and Ctrl+Enter: submits the entry form of a page of the local
// service, as its button does: the new-entry form (or the one that offers a
// failed entry again), else the edit form. Run in the window's own script
// world, on the user's key: WebKit counts a script the program runs as the
// user's gesture, which no page's own script can start.
(function () {
  if (location.protocol !== kLocalServiceScheme + ":") return false;
  var form = document.forms[kNewEntryForm] || document.forms[kRetryForm] ||
      document.forms[kEditForm];
  if (!form) return false;
  form.requestSubmit();
  return true;
})();
