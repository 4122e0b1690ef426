// Los textos de las propuestas del Copilot que también muestran las insignias del panel de gates.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Corte de Morvantix a partir de los datos de este archivo ({method}, confianza {confidence}), medido en {parent}. Provisional: revíselo en el gráfico o frente a un control.",
    dataDrivenWholeFile: "el archivo completo",
    dataDrivenMethodValley: "valle de densidad",
    dataDrivenMethodMixture: "mezcla de dos poblaciones",
    dataDrivenMethodLowerTail: "por debajo de un único pico",
    dataDrivenMethodUpperTail: "por encima de un único pico",
    dataDrivenMethodQuadrants: "cuadrantes",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "moderada",
    dataDrivenConfidenceLow: "baja",
  },
};
