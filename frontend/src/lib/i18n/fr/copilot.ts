// Les textes des propositions du Copilot que montrent aussi les badges du panneau des gates.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Découpé par Morvantix à partir des données de ce fichier ({method}, confiance {confidence}), mesuré dans {parent}. Provisoire : vérifiez-le sur le graphique ou par rapport à un contrôle.",
    dataDrivenWholeFile: "le fichier entier",
    dataDrivenMethodValley: "vallée de densité",
    dataDrivenMethodMixture: "mélange de deux populations",
    dataDrivenMethodLowerTail: "sous un pic unique",
    dataDrivenMethodUpperTail: "au-dessus d’un pic unique",
    dataDrivenMethodQuadrants: "quadrants",
    dataDrivenConfidenceHigh: "élevée",
    dataDrivenConfidenceModerate: "moyenne",
    dataDrivenConfidenceLow: "faible",
  },
};
