// Podešavanja: opšte, izgled, podrazumevani izvoz, jezik.
export default {
  title: "Podešavanja",
  resetDefaults: "Vrati podrazumevano",
  tabs: {
    general: "Opšte",
    appearance: "Izgled",
    export: "Podrazumevani izvoz",
    ai: "AI",
    updates: "Ažuriranja",
  },
  language: {
    label: "Jezik",
    system: "Koristi jezik sistema",
    followingSystem: "Prati jezik sistema ({language}).",
    overridden: "Zamenjuje jezik sistema ({language}).",
    resetToSystem: "Vrati jezik sistema",
    upgradeOffer: {
      body: "Morvantix FCS je sada dostupan na jeziku: {language}.",
      switch: "Prebaci na: {language}",
      keep: "Zadrži engleski",
      hint: "Jezik možete promeniti u bilo kom trenutku u Podešavanjima.",
    },
  },
  general: {
    maxEvents: "Podrazumevani maks. broj događaja na grafikonima",
    maxEventsHint: "Najveći broj događaja koji se crta na tačkastim grafikonima.",
    histogramBins: "Podrazumevani broj klasa histograma",
    histogramBinsHint: "Broj klasa (binova) na histogramima.",
    autoSave: "Interval automatskog čuvanja",
    autoSaveHint: "Koliko često se radni prostor automatski čuva. Izaberite Isključeno da biste ga isključili.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Tema",
    dark: "Tamna",
    light: "Svetla",
  },
  export: {
    dpi: "Podrazumevani DPI",
    background: "Podrazumevana pozadina",
    transparent: "Providna",
    white: "Bela",
    black: "Crna",
  },
};
