// Run by the window in its own script world before it leaves the page on
// show: whether the page's form holds unsaved edits, which the service's
// form pages mark on the body (kUnsavedMark, from script/names.txt), and
// whether the window can save them: 0 none, 1 unsaved, 2 unsaved in an
// entry form of the local service, which submit_entry_form.js submits.
(function () {
  if (document.body === null || document.body.dataset[kUnsavedMark] !== "1") return 0;
  var savable = location.protocol === kLocalServiceScheme + ":" &&
      !!(document.forms[kNewEntryForm] || document.forms[kRetryForm] ||
         document.forms[kEditForm]);
  return savable ? 2 : 1;
})();
