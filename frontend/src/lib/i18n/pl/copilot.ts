// Teksty propozycji Copilota, które pokazują też plakietki w panelu bramek.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Przecięta przez Morvantix na podstawie danych tego pliku ({method}, pewność {confidence}), zmierzona w {parent}. Wstępna – sprawdź ją na wykresie lub względem kontroli.",
    dataDrivenWholeFile: "całym pliku",
    dataDrivenMethodValley: "dolina gęstości",
    dataDrivenMethodMixture: "mieszanina dwóch populacji",
    dataDrivenMethodLowerTail: "poniżej pojedynczego piku",
    dataDrivenMethodUpperTail: "powyżej pojedynczego piku",
    dataDrivenMethodQuadrants: "kwadranty",
    dataDrivenConfidenceHigh: "wysoka",
    dataDrivenConfidenceModerate: "umiarkowana",
    dataDrivenConfidenceLow: "niska",
  },
};
