// Probes the cloud service and hands the window over to it once it answers;
// otherwise says it cannot be reached and offers a retry.
(function () {
  "use strict";

  const SERVICE_ROOT = "https://@QUARLE_CLOUD_HOST@/";
  const PROBE_PATH = "healthz";
  const ATTEMPT_TIMEOUT_MS = 12000;

  const msg = document.getElementById("msg");
  const retry = document.getElementById("retry");

  function showOffline() {
    msg.textContent = "Cannot reach Quarle Cloud. Check your internet connection.";
    retry.hidden = false;
    retry.focus();
  }

  // Each attempt has its own flag and timer and is never cancelled by a
  // newer one: its first outcome acts even when it arrives late.
  function attempt() {
    msg.textContent = "Connecting\u2026";
    retry.hidden = true;

    let settled = false;
    function settle(action) {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      action();
    }
    const timer = setTimeout(() => settle(showOffline), ATTEMPT_TIMEOUT_MS);

    // The answer is opaque: any HTTP status means the service is there.
    fetch(SERVICE_ROOT + PROBE_PATH, { cache: "no-store", mode: "no-cors" }).then(
      () => settle(() => location.replace(SERVICE_ROOT)),
      () => settle(showOffline)
    );
  }

  retry.addEventListener("click", attempt);
  window.addEventListener("online", attempt);
  attempt();
})();
