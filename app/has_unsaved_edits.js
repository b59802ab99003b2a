// Run by the window in its own script world before it leaves the page on
// show: whether the page's form holds unsaved edits, which the service's
// form pages mark on the body (kUnsavedMark, from script/names.txt).
document.body !== null && document.body.dataset[kUnsavedMark] === "1";
