  // The global: its namespaces frozen and fixed. It stays extensible, for the plug-ins'
  // objects, which their own scripts add as fixed members.
  const api = {};
  for (const name of Object.keys(namespaces).sort()) {
    Object.defineProperty(api, name, {
      value: Object.freeze(namespaces[name]),
      enumerable: true,
    });
  }
  Object.defineProperty(window, '__QUARLE__', { value: api, enumerable: true });
})();
