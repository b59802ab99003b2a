// Run by the window in its own script world once the user agreed to leave
// a page with unsaved edits: the page no longer asks before it goes.
if (document.body) delete document.body.dataset[kUnsavedMark];
