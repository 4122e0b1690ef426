// Texterna i Copilotens förslag som även märkena i gatepanelen visar.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Skuren av Morvantix utifrån data i den här filen ({method}, säkerhet {confidence}), mätt i {parent}. Preliminär – granska den i diagrammet eller mot en kontroll.",
    dataDrivenWholeFile: "hela filen",
    dataDrivenMethodValley: "täthetsdal",
    dataDrivenMethodMixture: "blandning av två populationer",
    dataDrivenMethodLowerTail: "under en enskild topp",
    dataDrivenMethodUpperTail: "över en enskild topp",
    dataDrivenMethodQuadrants: "kvadranter",
    dataDrivenConfidenceHigh: "hög",
    dataDrivenConfidenceModerate: "måttlig",
    dataDrivenConfidenceLow: "låg",
  },
};
