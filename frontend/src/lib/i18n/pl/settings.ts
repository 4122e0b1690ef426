// Okno Preferencji i propozycja zmiany języka.
export default {
  title: "Preferencje",
  resetDefaults: "Przywróć domyślne",
  tabs: {
    general: "Ogólne",
    appearance: "Wygląd",
    export: "Eksport",
    ai: "AI",
    updates: "Aktualizacje",
  },
  language: {
    label: "Język",
    system: "Użyj języka systemu",
    followingSystem: "Zgodnie z językiem systemu ({language}).",
    overridden: "Zastępuje język systemu ({language}).",
    resetToSystem: "Przywróć język systemu",
    upgradeOffer: {
      body: "Morvantix FCS jest już dostępny w języku: {language}.",
      switch: "Przełącz na: {language}",
      keep: "Zostaw angielski",
      hint: "Język możesz zmienić w dowolnej chwili w Preferencjach.",
    },
  },
  general: {
    maxEvents: "Domyślna maks. liczba zdarzeń na wykresach",
    maxEventsHint: "Największa liczba zdarzeń rysowanych na wykresach punktowych.",
    histogramBins: "Domyślna liczba przedziałów histogramu",
    histogramBinsHint: "Liczba przedziałów (binów) na histogramach.",
    autoSave: "Częstotliwość autozapisu",
    autoSaveHint: "Jak często obszar roboczy jest zapisywany automatycznie. Wybierz Wył., aby wyłączyć.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Motyw",
    dark: "Ciemny",
    light: "Jasny",
  },
  export: {
    dpi: "Domyślne DPI",
    background: "Domyślne tło",
    transparent: "Przezroczyste",
    white: "Białe",
    black: "Czarne",
  },
};
