// De teksten van de voorstellen van de Copilot die ook de badges in het gatepaneel tonen.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Door Morvantix gesneden uit de data van dit bestand ({method}, betrouwbaarheid {confidence}), gemeten in {parent}. Voorlopig – controleer het in de plot of aan de hand van een controle.",
    dataDrivenWholeFile: "het hele bestand",
    dataDrivenMethodValley: "dichtheidsdal",
    dataDrivenMethodMixture: "mengsel van twee populaties",
    dataDrivenMethodLowerTail: "onder één piek",
    dataDrivenMethodUpperTail: "boven één piek",
    dataDrivenMethodQuadrants: "kwadranten",
    dataDrivenConfidenceHigh: "hoog",
    dataDrivenConfidenceModerate: "matig",
    dataDrivenConfidenceLow: "laag",
  },
};
