// Dialogen Indstillinger og tilbuddet om sprog.
export default {
  title: "Indstillinger",
  resetDefaults: "Gendan standardindstillinger",
  tabs: {
    general: "Generelt",
    appearance: "Udseende",
    export: "Eksportstandarder",
    ai: "AI",
    updates: "Opdateringer",
  },
  language: {
    label: "Sprog",
    system: "Brug systemets sprog",
    followingSystem: "Følger systemets sprog ({language}).",
    overridden: "Tilsidesætter systemets sprog ({language}).",
    resetToSystem: "Gå tilbage til systemets sprog",
    upgradeOffer: {
      body: "Morvantix FCS findes nu på {language}.",
      switch: "Skift til {language}",
      keep: "Behold engelsk",
      hint: "Du kan altid skifte sprog under Indstillinger.",
    },
  },
  general: {
    maxEvents: "Standard for maks. hændelser i plots",
    maxEventsHint: "Højeste antal hændelser, der tegnes i punktplots.",
    histogramBins: "Standardantal klasser i histogrammer",
    histogramBinsHint: "Antal klasser (bins) i histogrammer.",
    autoSave: "Interval for automatisk lagring",
    autoSaveHint: "Hvor ofte arbejdsområdet gemmes automatisk. Vælg Fra for at slå det fra.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Tema",
    dark: "Mørkt",
    light: "Lyst",
  },
  export: {
    dpi: "Standard-DPI",
    background: "Standardbaggrund",
    transparent: "Gennemsigtig",
    white: "Hvid",
    black: "Sort",
  },
};
