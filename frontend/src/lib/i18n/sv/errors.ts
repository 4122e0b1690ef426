// Kärnans fasta feltexter, under nycklarna för de regler som känner igen dem.
export default {
  fcs: {
    openFailed: "FCS-filen kunde inte öppnas: {reason}",
    io: "I/O-fel: {detail}",
    parse: "Fel vid tolkning av FCS-filen: {detail}",
    unsupportedVersion: "FCS-versionen stöds inte: {version}",
    unsupportedDataType: "Datatypen stöds inte: {type}",
    missingKeyword: "Obligatoriskt nyckelord saknas: {keyword}",
    invalidKeyword: "Ogiltigt värde för nyckelordet {keyword}: {value}",
    singularMatrix: "Matrisen är singulär och kan inte inverteras",
    dimensionMismatch: "Dimensionerna stämmer inte: {expected} förväntades, {actual} erhölls",
  },
  file: {
    couldNotRead: "{path} kunde inte läsas: {detail}",
    couldNotWrite: "{path} kunde inte skrivas: {detail}",
    outputNotAbsolute: "Utdatasökvägen måste vara absolut: {path}",
    parentMissing: "Den överordnade mappen finns inte: {path}",
    createFailed: "Filen kunde inte skapas: {detail}",
    writeFailed: "Skrivningen misslyckades: {detail}",
    writeCsvFailed: "CSV-filen kunde inte skrivas: {detail}",
    writePdfFailed: "PDF-filen kunde inte skrivas: {detail}",
    generatePdfFailed: "PDF-filen kunde inte skapas: {detail}",
    templateExtension: "Gatemallar har filändelsen .{ext}: {path}",
    templateTooLarge: "{path} är för stor för att vara en gatemall.",
  },
  workspace: {
    loadFailed: "Arbetsytan kunde inte läsas in: {detail}",
    writeTempFailed: "Den tillfälliga arbetsytefilen kunde inte skrivas: {detail}",
    finalizeFailed: "Sparningen av arbetsytan kunde inte slutföras: {detail}",
  },
  compensation: {
    readFailed: "Kompensationsfilen kunde inte läsas: {detail}",
    empty: "Tom kompensationsfil",
    noChannels: "Inga kanaler hittades i kompensationsfilens rubrikrad",
    rowCount: "{expected} datarader förväntades för {channels} kanaler, {actual} erhölls",
    invalidNumber: "Ogiltigt tal ”{value}” på rad {row}, kolumn {col}",
    writeFailed: "Kompensationsfilen kunde inte skrivas: {detail}",
    finalizeFailed: "Sparningen av kompensationen kunde inte slutföras: {detail}",
    channelMissing: "Kanalen ”{channel}” hittades inte i FCS-filen",
    invalidSpillover: "Ogiltig spillovermatris: {expected} värden förväntades för {channels} kanaler",
    matrixFailed: "Kompensationsmatrisen kunde inte skapas: {reason}",
    applyFailed: "Kompensationen kunde inte tillämpas: {reason}",
    autoFailed: "Den automatiska kompensationen misslyckades: {reason}",
    noSingleStain: "Inga enkelfärgningskontroller angavs",
    noDetectors: "Inga detektorkanaler angavs",
    noFmo: "Inga FMO-kontroller angavs",
    fmoFailed: "Beräkningen av FMO-trösklar misslyckades: {reason}",
  },
  stats: {
    computeFailed: "Statistiken kunde inte beräknas: {reason}",
    needTwoGroups: "Minst 2 grupper behövs för en jämförelse",
    groupEmpty: "Gruppen ”{group}” har inga händelser",
    tTestTwoGroups: "t-testet kräver exakt 2 grupper",
    mannWhitneyTwoGroups: "Mann-Whitney U-testet kräver exakt 2 grupper",
    curveTooFewPoints: "Minst 4 datapunkter behövs för kurvanpassning",
    curveLengthMismatch: "Koncentrationer och responser måste ha samma längd",
    pairedTwoGroups: "Ett parat test jämför exakt 2 grupper",
    pairedLengthMismatch:
      "Ett parat test behöver lika många värden i båda grupperna: ”{first}” har {firstCount}, ”{second}” har {secondCount}",
    pairedTooFewPairs: "Ett parat test behöver minst {needed} fullständiga par; {complete} hittades",
    pairedConstant:
      "Alla par skiljer sig med samma belopp, så det parade t-testet är odefinierat (skillnaderna har ingen spridning)",
    pairedAllZero: "Alla par har skillnaden noll, så Wilcoxons test har ingenting att rangordna",
  },
  labels: {
    notLoadedColour:
      "Etikettuppsättningen ”{set}” är inte inläst, så de här punkterna kan inte färgas efter den. Importera etiketterna för den här filen igen.",
    notLoadedEvaluate:
      "Etikettuppsättningen ”{set}” är inte inläst, så populationen som den definierar kan inte utvärderas. Importera etiketterna för den här filen igen.",
    otherFile:
      "Etikettuppsättningen ”{set}” ({source}) skapades för {file}, inte för den här filen. Etiketter adresseras efter händelseindex, så om de tillämpades här skulle fel celler räknas. Importera etiketterna för den här filen igen.",
    eventMismatch:
      "de här etiketterna beskriver {labels} händelser och den här filen har {events} – de beräknades för en annan fil och kan inte räknas här",
  },
  embedding: {
    gateOnEmbedding:
      "Gating på {axes} är inte tillgänglig ännu. De beräknas från ett delurval av den här filen, så en gate som ritas där skulle ange en procentandel av hela filen och visa mycket lägre än det du ser. Använd inbäddningen för att utforska och gata på uppmätta parametrar.",
    badParameter:
      "Parameter {index} kan inte användas för inbäddning: den ligger utanför intervallet eller är själv en beräknad kolumn. Bädda in på uppmätta kanaler.",
    failed: "Inbäddningen misslyckades: {reason}",
  },
};
