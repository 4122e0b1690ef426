// Texty návrhů Copilota, které se zobrazují i na odznacích v panelu gatů.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Vymezeno nástrojem Morvantix z dat tohoto souboru ({method}, spolehlivost {confidence}), měřeno v {parent}. Předběžné — zkontrolujte ho v grafu nebo vůči kontrole.",
    dataDrivenWholeFile: "celém souboru",
    dataDrivenMethodValley: "údolí hustoty",
    dataDrivenMethodMixture: "směs dvou populací",
    dataDrivenMethodLowerTail: "pod jediným píkem",
    dataDrivenMethodUpperTail: "nad jediným píkem",
    dataDrivenMethodQuadrants: "kvadranty",
    dataDrivenConfidenceHigh: "vysoká",
    dataDrivenConfidenceModerate: "střední",
    dataDrivenConfidenceLow: "nízká",
  },
};
