// I testi di errore fissi del nucleo, sotto le chiavi delle regole che li riconoscono.
export default {
  fcs: {
    openFailed: "Impossibile aprire il file FCS: {reason}",
    io: "Errore di I/O: {detail}",
    parse: "Errore di lettura del file FCS: {detail}",
    unsupportedVersion: "Versione FCS non supportata: {version}",
    unsupportedDataType: "Tipo di dati non supportato: {type}",
    missingKeyword: "Keyword obbligatoria mancante: {keyword}",
    invalidKeyword: "Valore non valido per la keyword {keyword}: {value}",
    singularMatrix: "La matrice è singolare e non può essere invertita",
    dimensionMismatch: "Dimensioni non corrispondenti: attese {expected}, trovate {actual}",
  },
  file: {
    couldNotRead: "Impossibile leggere {path}: {detail}",
    couldNotWrite: "Impossibile scrivere {path}: {detail}",
    outputNotAbsolute: "Il percorso di destinazione deve essere assoluto: {path}",
    parentMissing: "La cartella superiore non esiste: {path}",
    createFailed: "Impossibile creare il file: {detail}",
    writeFailed: "Scrittura non riuscita: {detail}",
    writeCsvFailed: "Impossibile scrivere il CSV: {detail}",
    writePdfFailed: "Impossibile scrivere il PDF: {detail}",
    generatePdfFailed: "Impossibile generare il PDF: {detail}",
    templateExtension: "I modelli di gate usano l’estensione .{ext}: {path}",
    templateTooLarge: "{path} è troppo grande per essere un modello di gate.",
  },
  workspace: {
    loadFailed: "Impossibile caricare l’area di lavoro: {detail}",
    writeTempFailed: "Impossibile scrivere il file temporaneo dell’area di lavoro: {detail}",
    finalizeFailed: "Impossibile completare il salvataggio dell’area di lavoro: {detail}",
  },
  compensation: {
    readFailed: "Impossibile leggere il file di compensazione: {detail}",
    empty: "File di compensazione vuoto",
    noChannels: "Nessun canale trovato nell’intestazione del file di compensazione",
    rowCount: "Attese {expected} righe di dati per {channels} canali, trovate {actual}",
    invalidNumber: "Numero non valido “{value}” alla riga {row}, colonna {col}",
    writeFailed: "Impossibile scrivere il file di compensazione: {detail}",
    finalizeFailed: "Impossibile completare il salvataggio della compensazione: {detail}",
    channelMissing: "Canale “{channel}” non trovato nel file FCS",
    invalidSpillover: "Matrice di spillover non valida: attesi {expected} valori per {channels} canali",
    matrixFailed: "Impossibile creare la matrice di compensazione: {reason}",
    applyFailed: "Impossibile applicare la compensazione: {reason}",
    autoFailed: "Compensazione automatica non riuscita: {reason}",
    noSingleStain: "Nessun controllo a singola marcatura fornito",
    noDetectors: "Nessun canale di rivelazione indicato",
    noFmo: "Nessun controllo FMO fornito",
    fmoFailed: "Calcolo delle soglie FMO non riuscito: {reason}",
  },
  stats: {
    computeFailed: "Impossibile calcolare le statistiche: {reason}",
    needTwoGroups: "Servono almeno 2 gruppi per il confronto",
    groupEmpty: "Il gruppo “{group}” non ha eventi",
    tTestTwoGroups: "Il test t richiede esattamente 2 gruppi",
    mannWhitneyTwoGroups: "Il test U di Mann-Whitney richiede esattamente 2 gruppi",
    curveTooFewPoints: "Servono almeno 4 punti per adattare la curva",
    curveLengthMismatch: "Concentrazioni e risposte devono avere la stessa lunghezza",
    pairedTwoGroups: "Un test appaiato confronta esattamente 2 gruppi",
    pairedLengthMismatch:
      "Un test appaiato richiede lo stesso numero di valori in entrambi i gruppi: “{first}” ne ha {firstCount}, “{second}” ne ha {secondCount}",
    pairedTooFewPairs: "Un test appaiato richiede almeno {needed} coppie complete; trovate {complete}",
    pairedConstant: "Tutte le coppie differiscono della stessa quantità, quindi il test t appaiato non è definito (le differenze non hanno dispersione)",
    pairedAllZero: "Tutte le coppie hanno differenza zero, quindi il test di Wilcoxon non ha nulla da ordinare",
  },
  labels: {
    notLoadedColour:
      "Il set di etichette “{set}” non è caricato, quindi questi punti non possono essere colorati in base a esso. Importa di nuovo le etichette per questo file.",
    notLoadedEvaluate:
      "Il set di etichette “{set}” non è caricato, quindi la popolazione che definisce non può essere valutata. Importa di nuovo le etichette per questo file.",
    otherFile:
      "Il set di etichette “{set}” ({source}) è stato creato per {file}, non per questo file. Le etichette sono associate per indice di evento, quindi applicarle qui conterebbe le cellule sbagliate. Importa di nuovo le etichette per questo file.",
    eventMismatch:
      "queste etichette descrivono {labels} eventi e questo file ne ha {events}: sono state calcolate per un altro file, quindi qui non possono essere contate",
  },
  embedding: {
    gateOnEmbedding:
      "Il gating su {axes} non è ancora disponibile. Questi assi sono calcolati da un sottocampione di questo file, quindi un gate disegnato lì riporterebbe una percentuale dell’intero file, molto più bassa di quella che vedi. Usa l’embedding per esplorare e fai il gating su parametri misurati.",
    badParameter:
      "Impossibile calcolare l’embedding sul parametro {index}: è fuori intervallo oppure è a sua volta una colonna calcolata. Usa canali misurati.",
    failed: "Embedding non riuscito: {reason}",
  },
};
