// I testi delle proposte del Copilot che mostrano anche i badge del pannello dei gate.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Taglio di Morvantix ricavato dai dati di questo file ({method}, confidenza {confidence}), misurato in {parent}. Provvisorio: verificalo sul grafico o rispetto a un controllo.",
    dataDrivenWholeFile: "l’intero file",
    dataDrivenMethodValley: "valle di densità",
    dataDrivenMethodMixture: "mistura di due popolazioni",
    dataDrivenMethodLowerTail: "sotto un singolo picco",
    dataDrivenMethodUpperTail: "sopra un singolo picco",
    dataDrivenMethodQuadrants: "quadranti",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "media",
    dataDrivenConfidenceLow: "bassa",
  },
};
