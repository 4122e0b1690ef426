// El cuadro de preferencias y la oferta de idioma.
export default {
  title: "Preferencias",
  resetDefaults: "Restablecer valores predeterminados",
  tabs: {
    general: "General",
    appearance: "Apariencia",
    export: "Exportación predeterminada",
    ai: "IA",
    updates: "Actualizaciones",
  },
  language: {
    label: "Idioma",
    system: "Usar el idioma del sistema",
    followingSystem: "Sigue el idioma del sistema ({language}).",
    overridden: "Sustituye al idioma del sistema ({language}).",
    resetToSystem: "Volver al idioma del sistema",
    upgradeOffer: {
      body: "Morvantix FCS ya está disponible en {language}.",
      switch: "Cambiar a {language}",
      keep: "Mantener el inglés",
      hint: "Puede cambiar el idioma en cualquier momento en Preferencias.",
    },
  },
  general: {
    maxEvents: "Máximo de eventos predeterminado en los gráficos",
    maxEventsHint: "Número máximo de eventos que se dibujan en los gráficos de dispersión.",
    histogramBins: "Número predeterminado de intervalos del histograma",
    histogramBinsHint: "Número de intervalos (bins) de los histogramas.",
    autoSave: "Intervalo de autoguardado",
    autoSaveHint: "Con qué frecuencia se guarda automáticamente el espacio de trabajo. Elija Desactivado para no guardarlo.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Tema",
    dark: "Oscuro",
    light: "Claro",
  },
  export: {
    dpi: "PPP predeterminados",
    background: "Fondo predeterminado",
    transparent: "Transparente",
    white: "Blanco",
    black: "Negro",
  },
};
