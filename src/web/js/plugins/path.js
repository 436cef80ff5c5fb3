// The path service's page script: the platform's path separators, for the API's path namespace.
'use strict';
Object.defineProperty(window.__QUARLE_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: '/', delimiter: ':' }),
  enumerable: true,
});
