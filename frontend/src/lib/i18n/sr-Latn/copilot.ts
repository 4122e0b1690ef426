// Tekstovi Copilot predloga koji se prikazuju i na bedževima u panelu gejtova.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Morvantix ga je izdvojio iz podataka ove datoteke ({method}, pouzdanost {confidence}), mereno u {parent}. Privremeno — proverite ga na grafikonu ili u odnosu na kontrolu.",
    dataDrivenWholeFile: "celoj datoteci",
    dataDrivenMethodValley: "dolina gustine",
    dataDrivenMethodMixture: "mešavina dve populacije",
    dataDrivenMethodLowerTail: "ispod jednog pika",
    dataDrivenMethodUpperTail: "iznad jednog pika",
    dataDrivenMethodQuadrants: "kvadranti",
    dataDrivenConfidenceHigh: "visoka",
    dataDrivenConfidenceModerate: "umerena",
    dataDrivenConfidenceLow: "niska",
  },
};
