// Kernens faste fejltekster, under nøglerne for de regler, der genkender dem.
export default {
  fcs: {
    openFailed: "FCS-filen kunne ikke åbnes: {reason}",
    io: "I/O-fejl: {detail}",
    parse: "Fejl ved fortolkning af FCS-filen: {detail}",
    unsupportedVersion: "FCS-versionen understøttes ikke: {version}",
    unsupportedDataType: "Datatypen understøttes ikke: {type}",
    missingKeyword: "Et påkrævet nøgleord mangler: {keyword}",
    invalidKeyword: "Ugyldig værdi for nøgleordet {keyword}: {value}",
    singularMatrix: "Matrixen er singulær og kan ikke inverteres",
    dimensionMismatch: "Dimensionerne passer ikke: forventede {expected}, fik {actual}",
  },
  file: {
    couldNotRead: "{path} kunne ikke læses: {detail}",
    couldNotWrite: "{path} kunne ikke skrives: {detail}",
    outputNotAbsolute: "Outputstien skal være absolut: {path}",
    parentMissing: "Den overordnede mappe findes ikke: {path}",
    createFailed: "Filen kunne ikke oprettes: {detail}",
    writeFailed: "Skrivningen mislykkedes: {detail}",
    writeCsvFailed: "CSV-filen kunne ikke skrives: {detail}",
    writePdfFailed: "PDF-filen kunne ikke skrives: {detail}",
    generatePdfFailed: "PDF-filen kunne ikke oprettes: {detail}",
    templateExtension: "Gateskabeloner bruger filtypenavnet .{ext}: {path}",
    templateTooLarge: "{path} er for stor til at være en gateskabelon.",
  },
  workspace: {
    loadFailed: "Arbejdsområdet kunne ikke indlæses: {detail}",
    writeTempFailed: "Den midlertidige arbejdsområdefil kunne ikke skrives: {detail}",
    finalizeFailed: "Lagringen af arbejdsområdet kunne ikke fuldføres: {detail}",
  },
  compensation: {
    readFailed: "Kompensationsfilen kunne ikke læses: {detail}",
    empty: "Tom kompensationsfil",
    noChannels: "Der blev ikke fundet kanaler i kompensationsfilens overskrift",
    rowCount: "Forventede {expected} datarækker for {channels} kanaler, fik {actual}",
    invalidNumber: "Ugyldigt tal »{value}« i række {row}, kolonne {col}",
    writeFailed: "Kompensationsfilen kunne ikke skrives: {detail}",
    finalizeFailed: "Lagringen af kompensationen kunne ikke fuldføres: {detail}",
    channelMissing: "Kanalen »{channel}« blev ikke fundet i FCS-filen",
    invalidSpillover: "Ugyldig spillovermatrix: forventede {expected} værdier for {channels} kanaler",
    matrixFailed: "Kompensationsmatrixen kunne ikke oprettes: {reason}",
    applyFailed: "Kompensationen kunne ikke anvendes: {reason}",
    autoFailed: "Den automatiske kompensation mislykkedes: {reason}",
    noSingleStain: "Der er ikke angivet enkeltfarvningskontroller",
    noDetectors: "Der er ikke angivet detektorkanaler",
    noFmo: "Der er ikke angivet FMO-kontroller",
    fmoFailed: "Beregningen af FMO-tærskler mislykkedes: {reason}",
  },
  stats: {
    computeFailed: "Statistikken kunne ikke beregnes: {reason}",
    needTwoGroups: "Der kræves mindst 2 grupper til en sammenligning",
    groupEmpty: "Gruppen »{group}« har ingen hændelser",
    tTestTwoGroups: "t-testen kræver præcis 2 grupper",
    mannWhitneyTwoGroups: "Mann-Whitney U-testen kræver præcis 2 grupper",
    curveTooFewPoints: "Der kræves mindst 4 datapunkter til kurvetilpasning",
    curveLengthMismatch: "Koncentrationer og responser skal have samme længde",
    pairedTwoGroups: "En parret test sammenligner præcis 2 grupper",
    pairedLengthMismatch:
      "En parret test kræver lige mange værdier i begge grupper: »{first}« har {firstCount}, »{second}« har {secondCount}",
    pairedTooFewPairs: "En parret test kræver mindst {needed} fuldstændige par; {complete} fundet",
    pairedConstant:
      "Alle par adskiller sig med samme størrelse, så den parrede t-test er udefineret (forskellene har ingen spredning)",
    pairedAllZero: "Alle par har forskellen nul, så Wilcoxons test har intet at rangordne",
  },
  labels: {
    notLoadedColour:
      "Etiketsættet »{set}« er ikke indlæst, så disse punkter kan ikke farves efter det. Importér etiketterne til denne fil igen.",
    notLoadedEvaluate:
      "Etiketsættet »{set}« er ikke indlæst, så den population, det definerer, kan ikke evalueres. Importér etiketterne til denne fil igen.",
    otherFile:
      "Etiketsættet »{set}« ({source}) blev lavet til {file}, ikke til denne fil. Etiketter knyttes til hændelser efter indeks, så hvis de blev anvendt her, ville de forkerte celler blive talt. Importér etiketterne til denne fil igen.",
    eventMismatch:
      "disse etiketter beskriver {labels} hændelser, og denne fil har {events} – de blev beregnet til en anden fil og kan ikke tælles her",
  },
  embedding: {
    gateOnEmbedding:
      "Gating på {axes} er ikke tilgængelig endnu. De beregnes ud fra en delprøve af denne fil, så en gate, der tegnes der, ville angive en procent af hele filen og vise langt mindre end det, du ser. Brug indlejringen til at udforske, og gate på målte parametre.",
    badParameter:
      "Parameter {index} kan ikke bruges til indlejring: den ligger uden for området eller er selv en beregnet kolonne. Indlejr på målte kanaler.",
    failed: "Indlejringen mislykkedes: {reason}",
  },
};
