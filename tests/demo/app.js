// Demo of the hosted application: remembers this browser, makes placeholder tiles, embeds a
// frame from another site.
'use strict';

const COOKIE = 'quarle_demo_visit';
const STORAGE_KEY = 'quarle-demo-visit';
const FRAME_URL = 'https://example.net/frame.html';

function readCookie(name) {
  for (const part of document.cookie.split(';')) {
    const [key, ...rest] = part.trim().split('=');
    if (key === name) return decodeURIComponent(rest.join('='));
  }
  return null;
}

// Shows what an earlier visit left behind, then leaves a mark for the next one.
function rememberVisit() {
  const cookie = readCookie(COOKIE);
  let stored = null;
  try {
    stored = window.localStorage.getItem(STORAGE_KEY);
  } catch (e) {
    stored = null;
  }
  document.getElementById('cookie').textContent = cookie ?? 'none';
  document.getElementById('storage').textContent = stored ?? 'none';

  const stamp = new Date().toISOString();
  if (cookie === null) {
    document.cookie = `${COOKIE}=${encodeURIComponent(stamp)}; Max-Age=31536000; Path=/; ` +
                      'Secure; SameSite=Lax';
  }
  if (stored === null) {
    try {
      window.localStorage.setItem(STORAGE_KEY, stamp);
    } catch (e) {
      // Storage may be unavailable; the page still works.
    }
  }
}

function addTile(prompt) {
  const tile = document.createElement('figure');
  tile.className = `tile t${1 + Math.floor(Math.random() * 6)} fresh`;
  const caption = document.createElement('figcaption');
  caption.textContent = prompt.slice(0, 40) || 'untitled';
  tile.append(caption);
  document.getElementById('gallery').prepend(tile);
}

function addFrame() {
  const frame = document.createElement('iframe');
  frame.src = FRAME_URL;
  frame.title = 'Embedded content';
  frame.id = `frame-${document.querySelectorAll('#frames iframe').length + 1}`;
  document.getElementById('frames').append(frame);
}

document.addEventListener('DOMContentLoaded', () => {
  rememberVisit();
  document.getElementById('prompt-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const prompt = document.getElementById('prompt');
    addTile(prompt.value.trim());
    prompt.value = '';
  });
  document.getElementById('add-frame').addEventListener('click', addFrame);
});
