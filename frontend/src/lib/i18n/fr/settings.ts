// La boîte de dialogue des préférences et la proposition de langue.
export default {
  title: "Préférences",
  resetDefaults: "Rétablir les valeurs par défaut",
  tabs: {
    general: "Général",
    appearance: "Apparence",
    export: "Export par défaut",
    ai: "IA",
    updates: "Mises à jour",
  },
  language: {
    label: "Langue",
    system: "Utiliser la langue du système",
    followingSystem: "Suit la langue de votre système ({language}).",
    overridden: "Remplace la langue de votre système ({language}).",
    resetToSystem: "Revenir à la langue du système",
    upgradeOffer: {
      body: "Morvantix FCS est désormais disponible en {language}.",
      switch: "Passer en {language}",
      keep: "Garder l’anglais",
      hint: "Vous pouvez changer de langue à tout moment dans les Préférences.",
    },
  },
  general: {
    maxEvents: "Nombre maximal d’événements par défaut dans les graphiques",
    maxEventsHint: "Nombre maximal d’événements dessinés dans les nuages de points.",
    histogramBins: "Nombre de classes par défaut des histogrammes",
    histogramBinsHint: "Nombre de classes (bins) des histogrammes.",
    autoSave: "Intervalle d’enregistrement automatique",
    autoSaveHint: "Fréquence d’enregistrement automatique de l’espace de travail. Choisissez Désactivé pour l’arrêter.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Thème",
    dark: "Sombre",
    light: "Clair",
  },
  export: {
    dpi: "PPP par défaut",
    background: "Arrière-plan par défaut",
    transparent: "Transparent",
    white: "Blanc",
    black: "Noir",
  },
};
