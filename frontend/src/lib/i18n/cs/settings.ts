// Předvolby: obecné, vzhled, výchozí nastavení exportu, jazyk.
export default {
  title: "Předvolby",
  resetDefaults: "Obnovit výchozí",
  tabs: {
    general: "Obecné",
    appearance: "Vzhled",
    export: "Výchozí export",
    ai: "AI",
    updates: "Aktualizace",
  },
  language: {
    label: "Jazyk",
    system: "Použít jazyk systému",
    followingSystem: "Řídí se jazykem systému ({language}).",
    overridden: "Nahrazuje jazyk systému ({language}).",
    resetToSystem: "Vrátit jazyk systému",
    upgradeOffer: {
      body: "Morvantix FCS je nyní k dispozici v jazyce {language}.",
      switch: "Přepnout na {language}",
      keep: "Ponechat angličtinu",
      hint: "Jazyk můžete kdykoli změnit v Předvolbách.",
    },
  },
  general: {
    maxEvents: "Výchozí max. počet událostí v grafech",
    maxEventsHint: "Nejvyšší počet událostí vykreslených v bodových grafech.",
    histogramBins: "Výchozí počet tříd histogramu",
    histogramBinsHint: "Počet tříd (binů) v histogramech.",
    autoSave: "Interval automatického ukládání",
    autoSaveHint: "Jak často se pracovní prostor automaticky ukládá. Hodnota Vypnuto ukládání vypne.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Motiv",
    dark: "Tmavý",
    light: "Světlý",
  },
  export: {
    dpi: "Výchozí DPI",
    background: "Výchozí pozadí",
    transparent: "Průhledné",
    white: "Bílé",
    black: "Černé",
  },
};
