// De vaste foutteksten van de kern, onder de sleutels van de regels die ze herkennen.
export default {
  fcs: {
    openFailed: "FCS-bestand kon niet worden geopend: {reason}",
    io: "I/O-fout: {detail}",
    parse: "Fout bij het lezen van het FCS-bestand: {detail}",
    unsupportedVersion: "Niet-ondersteunde FCS-versie: {version}",
    unsupportedDataType: "Niet-ondersteund gegevenstype: {type}",
    missingKeyword: "Vereist trefwoord ontbreekt: {keyword}",
    invalidKeyword: "Ongeldige waarde voor trefwoord {keyword}: {value}",
    singularMatrix: "De matrix is singulier en kan niet worden geïnverteerd",
    dimensionMismatch: "Dimensies komen niet overeen: {expected} verwacht, {actual} gekregen",
  },
  file: {
    couldNotRead: "{path} kon niet worden gelezen: {detail}",
    couldNotWrite: "{path} kon niet worden geschreven: {detail}",
    outputNotAbsolute: "Het uitvoerpad moet absoluut zijn: {path}",
    parentMissing: "De bovenliggende map bestaat niet: {path}",
    createFailed: "Bestand kon niet worden gemaakt: {detail}",
    writeFailed: "Schrijven mislukt: {detail}",
    writeCsvFailed: "CSV kon niet worden geschreven: {detail}",
    writePdfFailed: "PDF kon niet worden geschreven: {detail}",
    generatePdfFailed: "PDF kon niet worden gemaakt: {detail}",
    templateExtension: "Gatesjablonen hebben de extensie .{ext}: {path}",
    templateTooLarge: "{path} is te groot om een gatesjabloon te zijn.",
  },
  workspace: {
    loadFailed: "Werkruimte kon niet worden geladen: {detail}",
    writeTempFailed: "Tijdelijk werkruimtebestand kon niet worden geschreven: {detail}",
    finalizeFailed: "Opslaan van de werkruimte kon niet worden voltooid: {detail}",
  },
  compensation: {
    readFailed: "Compensatiebestand kon niet worden gelezen: {detail}",
    empty: "Leeg compensatiebestand",
    noChannels: "Geen kanalen gevonden in de kop van het compensatiebestand",
    rowCount: "{expected} datarijen verwacht voor {channels} kanalen, {actual} gekregen",
    invalidNumber: "Ongeldig getal ‘{value}’ in rij {row}, kolom {col}",
    writeFailed: "Compensatiebestand kon niet worden geschreven: {detail}",
    finalizeFailed: "Opslaan van de compensatie kon niet worden voltooid: {detail}",
    channelMissing: "Kanaal ‘{channel}’ niet gevonden in het FCS-bestand",
    invalidSpillover: "Ongeldige spillovermatrix: {expected} waarden verwacht voor {channels} kanalen",
    matrixFailed: "Compensatiematrix kon niet worden gemaakt: {reason}",
    applyFailed: "Compensatie kon niet worden toegepast: {reason}",
    autoFailed: "Automatische compensatie mislukt: {reason}",
    noSingleStain: "Geen enkelkleuringscontroles opgegeven",
    noDetectors: "Geen detectorkanalen opgegeven",
    noFmo: "Geen FMO-controles opgegeven",
    fmoFailed: "Berekening van FMO-drempels mislukt: {reason}",
  },
  stats: {
    computeFailed: "Statistieken konden niet worden berekend: {reason}",
    needTwoGroups: "Voor een vergelijking zijn minstens 2 groepen nodig",
    groupEmpty: "Groep ‘{group}’ heeft geen events",
    tTestTwoGroups: "De t-toets vereist precies 2 groepen",
    mannWhitneyTwoGroups: "De Mann-Whitney-U-toets vereist precies 2 groepen",
    curveTooFewPoints: "Voor curve-fitting zijn minstens 4 datapunten nodig",
    curveLengthMismatch: "Concentraties en responsen moeten even lang zijn",
    pairedTwoGroups: "Een gepaarde toets vergelijkt precies 2 groepen",
    pairedLengthMismatch:
      "Een gepaarde toets heeft in beide groepen evenveel waarden nodig: ‘{first}’ heeft er {firstCount}, ‘{second}’ heeft er {secondCount}",
    pairedTooFewPairs: "Een gepaarde toets heeft minstens {needed} volledige paren nodig; gevonden: {complete}",
    pairedConstant: "Elk paar verschilt evenveel, dus de gepaarde t-toets is niet gedefinieerd (de verschillen hebben geen spreiding)",
    pairedAllZero: "Elk paar heeft een verschil van nul, dus de Wilcoxon-toets heeft niets te rangschikken",
  },
  labels: {
    notLoadedColour: "Labelset ‘{set}’ is niet geladen, dus deze punten kunnen er niet op worden gekleurd. Importeer de labels voor dit bestand opnieuw.",
    notLoadedEvaluate:
      "Labelset ‘{set}’ is niet geladen, dus de populatie die erdoor wordt gedefinieerd, kan niet worden geëvalueerd. Importeer de labels voor dit bestand opnieuw.",
    otherFile:
      "Labelset ‘{set}’ ({source}) is gemaakt voor {file}, niet voor dit bestand. Labels worden via de eventindex gekoppeld, dus hier toegepast zouden ze de verkeerde cellen tellen. Importeer de labels voor dit bestand opnieuw.",
    eventMismatch:
      "deze labels beschrijven {labels} events en dit bestand heeft er {events} – ze zijn voor een ander bestand berekend en kunnen hier niet worden geteld",
  },
  embedding: {
    gateOnEmbedding:
      "Gating op {axes} is nog niet beschikbaar. Deze worden berekend uit een deelsteekproef van dit bestand, dus een gate die daar wordt getekend, zou een percentage van het hele bestand geven en veel lager uitvallen dan wat u ziet. Gebruik de embedding om te verkennen en gate op gemeten parameters.",
    badParameter:
      "Parameter {index} kan niet worden gebruikt voor een embedding: hij valt buiten het bereik of is zelf een berekende kolom. Maak de embedding op gemeten kanalen.",
    failed: "Embedding mislukt: {reason}",
  },
};
