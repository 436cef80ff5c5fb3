// The opener service's page script: links that would open a new window (target "_blank", or a
// click with Ctrl or Shift) to web, mail or telephone addresses open with the desktop's handler.
// Alt and Meta clicks, other buttons and other schemes are left to the web view.
'use strict';
const invoke = window.__QUARLE_INTERNALS__.invoke;
const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

function anchorOf(event) {
  for (const node of event.composedPath()) {
    if (node instanceof Element && node.tagName.toUpperCase() === 'A') return node;
  }
  return null;
}

function hrefOf(anchor) {
  // An SVG link's href is an animated string.
  const href = anchor.href;
  return typeof href === 'string' ? href : href && href.baseVal;
}

function targetOf(anchor) {
  if (anchor.hasAttribute('target')) return anchor.getAttribute('target');
  const base = document.querySelector('base[target]');
  return base ? base.getAttribute('target') : '';
}

window.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  const anchor = anchorOf(event);
  if (!anchor) return;
  const href = hrefOf(anchor);
  if (!href) return;
  if (targetOf(anchor) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  let url;
  try {
    url = new URL(href, document.baseURI);
  } catch (e) {
    return;
  }
  if (!SCHEMES.includes(url.protocol)) return;
  event.preventDefault();
  // Not awaited: the service's scope decides whether the desktop opens it.
  invoke('plugin:opener|open_url', { url: url.href });
});
