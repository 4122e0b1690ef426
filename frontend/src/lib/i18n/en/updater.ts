// Texts of the update cycle: the download status, the update dialogs and the update settings.
export default {
  downloading: {
    title: "Downloading {version}",
    progressUnknown: "Downloading… — you can keep working.",
    progress: "{percent}% — you can keep working.",
  },
  upToDate: { title: "You're up to date", body: "No newer version is available." },
  failed: {
    check: "Could not check for updates",
    download: "The update could not be downloaded",
    install: "The update could not be installed",
    noSourceHint: "This build has no update source configured, so it cannot look for updates. Newer versions come from wherever this one was installed from.",
    serverHint: "The update server was reached, but its answer could not be used. Try again later.",
    offlineHint: "This is expected on a machine without internet access.",
    installHint: "Nothing was changed. You can try again from Check for updates.",
  },
  installing: { title: "Installing {version}", body: "Morvantix FCS will close and restart when the installer finishes." },
  ready: {
    title: "Version {version} is ready to install",
    body: "It has been downloaded and verified; nothing is installed yet. Installing closes Morvantix FCS and restarts it — you will be asked to save unsaved work first.",
  },
  available: {
    title: "Version {version} is available",
    body: "The update is signed by Morvantix and verified before it is installed. It downloads in the background; you choose when to install.",
  },
  actions: { close: "Close", later: "Later", installAndRestart: "Install and restart", notNow: "Not now", download: "Download" },
  settings: {
    title: "Updates",
    autoCheck: "Check for updates automatically on launch",
    note: "Updates are never installed without asking, and never applied without a restart you choose.",
    checkNow: "Check for updates",
    checking: "Checking…",
  },
};
