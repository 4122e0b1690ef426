// A caixa de diálogo das preferências e a proposta de idioma.
export default {
  title: "Preferências",
  resetDefaults: "Repor predefinições",
  tabs: {
    general: "Geral",
    appearance: "Aspeto",
    export: "Exportação predefinida",
    ai: "IA",
    updates: "Atualizações",
  },
  language: {
    label: "Idioma",
    system: "Utilizar o idioma do sistema",
    followingSystem: "Segue o idioma do sistema ({language}).",
    overridden: "Substitui o idioma do sistema ({language}).",
    resetToSystem: "Repor o idioma do sistema",
    upgradeOffer: {
      body: "O Morvantix FCS já está disponível em {language}.",
      switch: "Mudar para {language}",
      keep: "Manter o inglês",
      hint: "Pode mudar o idioma a qualquer momento nas Preferências.",
    },
  },
  general: {
    maxEvents: "Máximo predefinido de eventos nos gráficos",
    maxEventsHint: "Número máximo de eventos desenhados nos gráficos de dispersão.",
    histogramBins: "Número predefinido de classes do histograma",
    histogramBinsHint: "Número de classes (bins) dos histogramas.",
    autoSave: "Intervalo de gravação automática",
    autoSaveHint: "Com que frequência a área de trabalho é guardada automaticamente. Escolha Desativado para não guardar.",
    seconds: "{n} s",
    minutes: "{n} min",
  },
  appearance: {
    theme: "Tema",
    dark: "Escuro",
    light: "Claro",
  },
  export: {
    dpi: "PPP predefinidos",
    background: "Fundo predefinido",
    transparent: "Transparente",
    white: "Branco",
    black: "Preto",
  },
};
