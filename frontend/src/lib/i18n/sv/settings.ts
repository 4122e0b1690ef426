// Inställningsdialogen och erbjudandet om språk.
export default {
  title: "Inställningar",
  resetDefaults: "Återställ standardvärden",
  tabs: {
    general: "Allmänt",
    appearance: "Utseende",
    export: "Exportstandard",
    ai: "AI",
    updates: "Uppdateringar",
  },
  language: {
    label: "Språk",
    system: "Använd systemets språk",
    followingSystem: "Följer systemets språk ({language}).",
    overridden: "Ersätter systemets språk ({language}).",
    resetToSystem: "Återgå till systemets språk",
    upgradeOffer: {
      body: "Morvantix FCS finns nu på {language}.",
      switch: "Byt till {language}",
      keep: "Behåll engelska",
      hint: "Du kan byta språk när som helst under Inställningar.",
    },
  },
  general: {
    maxEvents: "Högsta antal händelser i diagram som standard",
    maxEventsHint: "Högsta antal händelser som ritas i punktdiagram.",
    histogramBins: "Standardantal klasser i histogram",
    histogramBinsHint: "Antal klasser (bins) i histogram.",
    autoSave: "Intervall för automatisk sparning",
    autoSaveHint: "Hur ofta arbetsytan sparas automatiskt. Välj Av för att stänga av.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Tema",
    dark: "Mörkt",
    light: "Ljust",
  },
  export: {
    dpi: "Standard-DPI",
    background: "Standardbakgrund",
    transparent: "Genomskinlig",
    white: "Vit",
    black: "Svart",
  },
};
