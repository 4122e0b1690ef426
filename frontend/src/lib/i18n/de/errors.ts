// Die festen Fehlertexte des Kerns, unter den Schlüsseln der Regeln, die sie erkennen.
export default {
  fcs: {
    openFailed: "FCS-Datei konnte nicht geöffnet werden: {reason}",
    io: "E/A-Fehler: {detail}",
    parse: "Fehler beim Lesen der FCS-Datei: {detail}",
    unsupportedVersion: "Nicht unterstützte FCS-Version: {version}",
    unsupportedDataType: "Nicht unterstützter Datentyp: {type}",
    missingKeyword: "Erforderliches Keyword fehlt: {keyword}",
    invalidKeyword: "Ungültiger Wert für das Keyword {keyword}: {value}",
    singularMatrix: "Die Matrix ist singulär und kann nicht invertiert werden",
    dimensionMismatch: "Dimensionen passen nicht: erwartet {expected}, erhalten {actual}",
  },
  file: {
    couldNotRead: "{path} konnte nicht gelesen werden: {detail}",
    couldNotWrite: "{path} konnte nicht geschrieben werden: {detail}",
    outputNotAbsolute: "Der Ausgabepfad muss absolut sein: {path}",
    parentMissing: "Der übergeordnete Ordner existiert nicht: {path}",
    createFailed: "Datei konnte nicht erstellt werden: {detail}",
    writeFailed: "Schreiben fehlgeschlagen: {detail}",
    writeCsvFailed: "CSV konnte nicht geschrieben werden: {detail}",
    writePdfFailed: "PDF konnte nicht geschrieben werden: {detail}",
    generatePdfFailed: "PDF konnte nicht erzeugt werden: {detail}",
    templateExtension: "Gate-Vorlagen verwenden die Endung .{ext}: {path}",
    templateTooLarge: "{path} ist zu groß für eine Gate-Vorlage.",
  },
  workspace: {
    loadFailed: "Arbeitsbereich konnte nicht geladen werden: {detail}",
    writeTempFailed: "Temporäre Arbeitsbereichsdatei konnte nicht geschrieben werden: {detail}",
    finalizeFailed: "Speichern des Arbeitsbereichs konnte nicht abgeschlossen werden: {detail}",
  },
  compensation: {
    readFailed: "Kompensationsdatei konnte nicht gelesen werden: {detail}",
    empty: "Leere Kompensationsdatei",
    noChannels: "Im Kopf der Kompensationsdatei wurden keine Kanäle gefunden",
    rowCount: "Erwartet wurden {expected} Datenzeilen für {channels} Kanäle, erhalten {actual}",
    invalidNumber: "Ungültige Zahl „{value}“ in Zeile {row}, Spalte {col}",
    writeFailed: "Kompensationsdatei konnte nicht geschrieben werden: {detail}",
    finalizeFailed: "Speichern der Kompensation konnte nicht abgeschlossen werden: {detail}",
    channelMissing: "Kanal „{channel}“ nicht in der FCS-Datei gefunden",
    invalidSpillover: "Ungültige Spillover-Matrix: erwartet {expected} Werte für {channels} Kanäle",
    matrixFailed: "Kompensationsmatrix konnte nicht erstellt werden: {reason}",
    applyFailed: "Kompensation konnte nicht angewendet werden: {reason}",
    autoFailed: "Automatische Kompensation fehlgeschlagen: {reason}",
    noSingleStain: "Keine Einzelfärbungskontrollen angegeben",
    noDetectors: "Keine Detektorkanäle angegeben",
    noFmo: "Keine FMO-Kontrollen angegeben",
    fmoFailed: "Berechnung der FMO-Schwellen fehlgeschlagen: {reason}",
  },
  stats: {
    computeFailed: "Statistiken konnten nicht berechnet werden: {reason}",
    needTwoGroups: "Für einen Vergleich sind mindestens 2 Gruppen nötig",
    groupEmpty: "Gruppe „{group}“ hat keine Ereignisse",
    tTestTwoGroups: "Der t-Test erfordert genau 2 Gruppen",
    mannWhitneyTwoGroups: "Der Mann-Whitney-U-Test erfordert genau 2 Gruppen",
    curveTooFewPoints: "Für die Kurvenanpassung sind mindestens 4 Datenpunkte nötig",
    curveLengthMismatch: "Konzentrationen und Wirkungen müssen gleich viele Werte haben",
    pairedTwoGroups: "Ein gepaarter Test vergleicht genau 2 Gruppen",
    pairedLengthMismatch: "Ein gepaarter Test braucht in beiden Gruppen gleich viele Werte: „{first}“ hat {firstCount}, „{second}“ hat {secondCount}",
    pairedTooFewPairs: "Ein gepaarter Test braucht mindestens {needed} vollständige Paare; gefunden: {complete}",
    pairedConstant: "Alle Paare unterscheiden sich um denselben Betrag, daher ist der gepaarte t-Test nicht definiert (die Differenzen streuen nicht)",
    pairedAllZero: "Alle Paare haben die Differenz null, daher hat der Wilcoxon-Test nichts zu ordnen",
  },
  labels: {
    notLoadedColour:
      "Der Zuordnungssatz „{set}“ ist nicht geladen, daher lassen sich diese Punkte nicht danach einfärben. Importieren Sie die Zuordnungen für diese Datei erneut.",
    notLoadedEvaluate:
      "Der Zuordnungssatz „{set}“ ist nicht geladen, daher lässt sich die durch ihn definierte Population nicht auswerten. Importieren Sie die Zuordnungen für diese Datei erneut.",
    otherFile:
      "Der Zuordnungssatz „{set}“ ({source}) wurde für {file} erstellt, nicht für diese Datei. Zuordnungen gelten über den Ereignisindex; hier angewendet würden sie die falschen Zellen zählen. Importieren Sie die Zuordnungen für diese Datei erneut.",
    eventMismatch:
      "diese Zuordnungen beschreiben {labels} Ereignisse, diese Datei hat aber {events} – sie wurden für eine andere Datei berechnet und können hier nicht gezählt werden",
  },
  embedding: {
    gateOnEmbedding:
      "Gating auf {axes} ist noch nicht möglich. Diese Achsen werden aus einer Teilstichprobe der Datei berechnet; ein dort gezeichnetes Gate würde einen Prozentwert der ganzen Datei melden und weit unter dem liegen, was Sie sehen. Verwenden Sie das Embedding zum Erkunden und gaten Sie auf gemessenen Parametern.",
    badParameter:
      "Auf Parameter {index} lässt sich nicht einbetten: Er liegt außerhalb des Bereichs oder ist selbst eine berechnete Spalte. Betten Sie auf gemessenen Kanälen ein.",
    failed: "Embedding fehlgeschlagen: {reason}",
  },
};
