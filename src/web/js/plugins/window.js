// The window service's page script: drag regions. A press of the primary button in a drag
// region asks the window to start a drag (a double press toggles maximising), and the press's
// default action (text selection, focus) does not happen.
//
// The attribute data-quarle-drag-region marks regions: "" or "true" for presses directly on the
// element, "deep" for presses anywhere inside it, "false" for none here or in any element above.
// Clickable elements (links, buttons, form fields, focusable or editable elements and their
// roles) are never part of a region unless they carry the attribute themselves.
'use strict';
const invoke = window.__QUARLE_INTERNALS__.invoke;
const ATTRIBUTE = 'data-quarle-drag-region';
const CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
const CLICKABLE_ROLES = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];

function isClickable(element) {
  if (CLICKABLE_TAGS.includes(element.tagName.toUpperCase())) return true;
  const editable = element.getAttribute('contenteditable');
  if (editable !== null && editable.trim().toLowerCase() !== 'false') return true;
  const tabindex = element.getAttribute('tabindex');
  if (tabindex !== null && tabindex.trim() !== '-1') return true;
  const role = element.getAttribute('role');
  return role !== null && CLICKABLE_ROLES.includes(role.trim().toLowerCase());
}

function inDragRegion(event) {
  const path = event.composedPath();
  for (const node of path) {
    if (!(node instanceof HTMLElement)) continue;
    const value = node.getAttribute(ATTRIBUTE);
    if (value === null) {
      if (isClickable(node)) return false;
    } else if (value === 'false') {
      return false;
    } else if (value === 'deep') {
      return true;
    } else if (value === '' || value === 'true') {
      return node === path[0];
    }
  }
  return false;
}

window.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
  if (!inDragRegion(event)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  // Not awaited: the window moves, or not, in the background.
  invoke(event.detail === 1 ? 'plugin:window|start_dragging' : 'plugin:window|internal_toggle_maximize');
});
