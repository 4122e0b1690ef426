// La finestra delle preferenze e la proposta della lingua.
export default {
  title: "Preferenze",
  resetDefaults: "Ripristina i valori predefiniti",
  tabs: {
    general: "Generale",
    appearance: "Aspetto",
    export: "Esportazione predefinita",
    ai: "IA",
    updates: "Aggiornamenti",
  },
  language: {
    label: "Lingua",
    system: "Usa la lingua di sistema",
    followingSystem: "Segue la lingua di sistema ({language}).",
    overridden: "Sostituisce la lingua di sistema ({language}).",
    resetToSystem: "Torna alla lingua di sistema",
    upgradeOffer: {
      body: "Morvantix FCS è ora disponibile in {language}.",
      switch: "Passa a {language}",
      keep: "Mantieni l’inglese",
      hint: "Puoi cambiare lingua in qualsiasi momento nelle Preferenze.",
    },
  },
  general: {
    maxEvents: "Numero massimo predefinito di eventi nei grafici",
    maxEventsHint: "Numero massimo di eventi disegnati nei grafici a dispersione.",
    histogramBins: "Numero predefinito di classi dell’istogramma",
    histogramBinsHint: "Numero di classi (bin) degli istogrammi.",
    autoSave: "Intervallo di salvataggio automatico",
    autoSaveHint: "Ogni quanto salvare automaticamente l’area di lavoro. Scegli Disattivato per non salvarla.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Tema",
    dark: "Scuro",
    light: "Chiaro",
  },
  export: {
    dpi: "DPI predefiniti",
    background: "Sfondo predefinito",
    transparent: "Trasparente",
    white: "Bianco",
    black: "Nero",
  },
};
