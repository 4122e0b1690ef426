// Het venster Voorkeuren en het taalaanbod.
export default {
  title: "Voorkeuren",
  resetDefaults: "Standaardwaarden herstellen",
  tabs: {
    general: "Algemeen",
    appearance: "Weergave",
    export: "Exportstandaarden",
    ai: "AI",
    updates: "Updates",
  },
  language: {
    label: "Taal",
    system: "Systeemtaal gebruiken",
    followingSystem: "Volgt uw systeemtaal ({language}).",
    overridden: "Vervangt uw systeemtaal ({language}).",
    resetToSystem: "Terug naar systeemtaal",
    upgradeOffer: {
      body: "Morvantix FCS is nu beschikbaar in het {language}.",
      switch: "Overschakelen naar {language}",
      keep: "Engels behouden",
      hint: "U kunt de taal altijd wijzigen in Voorkeuren.",
    },
  },
  general: {
    maxEvents: "Standaard max. aantal events in plots",
    maxEventsHint: "Maximaal aantal events dat in scatterplots wordt getekend.",
    histogramBins: "Standaardaantal klassen in histogrammen",
    histogramBinsHint: "Aantal klassen (bins) in histogrammen.",
    autoSave: "Interval voor automatisch opslaan",
    autoSaveHint: "Hoe vaak de werkruimte automatisch wordt opgeslagen. Kies Uit om dit uit te schakelen.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Thema",
    dark: "Donker",
    light: "Licht",
  },
  export: {
    dpi: "Standaard-DPI",
    background: "Standaardachtergrond",
    transparent: "Transparant",
    white: "Wit",
    black: "Zwart",
  },
};
