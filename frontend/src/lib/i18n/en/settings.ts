// The Preferences dialog and the language offer.
export default {
  title: "Preferences",
  resetDefaults: "Reset to Defaults",
  tabs: {
    general: "General",
    appearance: "Appearance",
    export: "Export Defaults",
    ai: "AI",
    updates: "Updates",
  },
  language: {
    label: "Language",
    system: "Use system language",
    followingSystem: "Following your system language ({language}).",
    overridden: "Overrides your system language ({language}).",
    resetToSystem: "Reset to system language",
    upgradeOffer: {
      body: "Morvantix FCS is now available in {language}.",
      switch: "Switch to {language}",
      keep: "Keep English",
      hint: "You can change the language at any time in Preferences.",
    },
  },
  general: {
    maxEvents: "Default max events for plots",
    maxEventsHint: "Maximum number of events rendered in scatter plots.",
    histogramBins: "Default histogram bin count",
    histogramBinsHint: "Number of bins for histogram plots.",
    autoSave: "Auto-save interval",
    autoSaveHint: "How often to auto-save the workspace. Set to Off to disable.",
    seconds: "{n}s",
    minutes: "{n}min",
  },
  appearance: {
    theme: "Theme",
    dark: "Dark",
    light: "Light",
  },
  export: {
    dpi: "Default DPI",
    background: "Default background",
    transparent: "Transparent",
    white: "White",
    black: "Black",
  },
};
