// Teksterne i Copilotens forslag, som også mærkerne i gatepanelet viser.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Skåret af Morvantix ud fra dataene i denne fil ({method}, sikkerhed {confidence}), målt i {parent}. Foreløbig – gennemse den i plottet eller mod en kontrol.",
    dataDrivenWholeFile: "hele filen",
    dataDrivenMethodValley: "tæthedsdal",
    dataDrivenMethodMixture: "blanding af to populationer",
    dataDrivenMethodLowerTail: "under en enkelt top",
    dataDrivenMethodUpperTail: "over en enkelt top",
    dataDrivenMethodQuadrants: "kvadranter",
    dataDrivenConfidenceHigh: "høj",
    dataDrivenConfidenceModerate: "moderat",
    dataDrivenConfidenceLow: "lav",
  },
};
