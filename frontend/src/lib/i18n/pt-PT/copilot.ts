// Os textos das propostas do Copilot que os emblemas do painel de gates também mostram.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Corte do Morvantix a partir dos dados deste ficheiro ({method}, confiança {confidence}), medido em {parent}. Provisório: reveja-o no gráfico ou face a um controlo.",
    dataDrivenWholeFile: "todo o ficheiro",
    dataDrivenMethodValley: "vale de densidade",
    dataDrivenMethodMixture: "mistura de duas populações",
    dataDrivenMethodLowerTail: "abaixo de um único pico",
    dataDrivenMethodUpperTail: "acima de um único pico",
    dataDrivenMethodQuadrants: "quadrantes",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "moderada",
    dataDrivenConfidenceLow: "baixa",
  },
};
