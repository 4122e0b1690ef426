// Il pannello del Copilot: conversazione, proposte e loro passaggi, contesto, esportazione e messaggi del motore.
export default {
  modes: {
    copilot: "Copilot",
    tutor: "Tutor",
    tutorTip: "Sola lettura: insegna con i tuoi dati, non modifica i gate",
  },
  header: {
    gatingModel: "Modello di gating",
    gatingModelRunning: "Modello di gating… {seconds} s",
    runGatingModel: "Esegui il modello di gating Morvantix",
    runGatingModelEta: "Esegui il modello di gating Morvantix ({estimate} sulla CPU di questo computer)",
    exportConversation: "Esporta la conversazione…",
    clearChat: "Cancella la chat",
    settings: "Impostazioni IA",
    close: "Chiudi",
  },
  estimate: {
    minutes: "circa {count} minuti",
    aboutAMinute: "circa un minuto",
    estimated: "{estimate} (stima)",
  },
  gx4: {
    runningTitle: "Modello di gating Morvantix: in esecuzione",
    planRunningTitle: "Modello di gating Morvantix: in esecuzione per questa richiesta",
    elapsed: "{seconds} s trascorsi",
    elapsedEta: "{seconds} s trascorsi · {estimate} su questo computer",
    elapsedOverran: "{seconds} s trascorsi · Ci vuole più del previsto, il calcolo continua",
    runsLocally:
      "Funziona sulla CPU di questo computer: il modello di gating non usa la GPU. Nessuna chiave API, nessun modello linguistico, nulla viene caricato online.",
    offer: "Posso prima eseguire il {model} su questo file: propone una gerarchia completa e dice dove non può aiutare.",
    modelName: "modello di gating Morvantix",
    takes: "Richiede {estimate} sulla CPU di questo computer: il modello di gating non usa la GPU. Non servono chiave API né modello linguistico.",
    runIt: "Eseguilo",
    notNow: "Non ora",
  },
  empty: {
    tutorTitle: "Tutor di citometria a flusso",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Impara i concetti della citometria a flusso usando come esempi i tuoi dati di {file}.",
    copilotWithFile: "Analisi di {file}. Chiedimi dei tuoi dati, delle strategie di gating o di come risolvere un problema.",
    tutorNoFile: "Chiedimi di spiegarti qualsiasi concetto di citometria a flusso. Te lo insegnerò passo per passo.",
    copilotNoFile: "Fai domande sulla citometria a flusso, chiedi aiuto sulle strategie di gating o risolvi problemi di analisi.",
    configure: "Configura un provider IA per iniziare",
    tryAsking: "Prova a chiedere:",
  },
  errors: {
    notConfigured: "Nessun provider IA configurato. Fai clic sull’icona delle impostazioni per configurarne uno.",
    ollamaMissingUseBuiltin: "Ollama non è installato. Hai scaricato {model} per il motore integrato: vuoi usare quello?",
    useBuiltinModel: "Usa {model}",
    ollamaMissingNoBuiltin:
      "Ollama non è installato. Scaricalo da {site}, installalo e riprova, oppure scarica un modello integrato in Impostazioni IA → LLM locale (non serve altro software).",
    openLocalLlm: "Apri impostazioni IA",
    builtinModelApplied: "Ora è in uso {model} sul motore integrato. Invia di nuovo il messaggio.",
    runOnCpu: "Esegui sulla CPU per ora",
    cpuFallbackAccepted:
      "Il modello linguistico girerà sulla CPU fino alla chiusura del programma: più lento, e la GPU non viene usata. Invia di nuovo il messaggio. Per usare la GPU, ripara il motore nelle impostazioni IA.",
  },
  messages: {
    copy: "Copia",
    assistantMark: "IA",
    thinking: "Sto pensando…",
    analyzing: "Analisi in corso…",
    loadingModel:
      "Caricamento del modello locale: {seconds} s finora. Il primo avvio dopo un riavvio legge l’intero modello dal disco, e su un disco lento può richiedere diversi minuti.",
  },
  input: {
    placeholder: "Fai una domanda sui tuoi dati di citometria a flusso…",
    placeholderNoProvider: "Configura prima un provider nelle impostazioni",
    send: "Invia",
    context: "Contesto: {file}",
    gateCount: {
      one: "{count} gate",
      other: "{count} gate",
    },
  },
  context: {
    title: "Contesto dell’esperimento",
    experimentType: "Tipo di esperimento",
    sampleType: "Tipo di campione",
    species: "Specie",
    researchQuestion: "Domanda di ricerca",
    optional: "(facoltativo)",
    placeholder: "Che cosa vuoi determinare?",
    select: "-- Seleziona --",
    clearAll: "Cancella tutto",
    experimentTypes: {
      immunophenotyping: "Immunofenotipizzazione",
      cellCycle: "Ciclo cellulare",
      apoptosis: "Apoptosi",
      proliferation: "Proliferazione",
      ics: "Colorazione intracellulare delle citochine",
      receptorOccupancy: "Occupazione recettoriale",
      rareEvent: "Rilevazione di eventi rari",
      other: "Altro",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Sangue intero",
      boneMarrow: "Midollo osseo",
      spleen: "Milza",
      lymphNode: "Linfonodo",
      tumor: "Tumore",
      cellLine: "Linea cellulare",
      other: "Altro",
    },
    speciesOptions: {
      human: "Uomo",
      mouse: "Topo",
      rat: "Ratto",
      nhp: "Primate non umano",
      other: "Altra",
    },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Che cos’è la citometria a flusso e come funziona?",
      scatterVsFluorescence: "Spiegami la differenza tra scatter e fluorescenza",
      panelDesign: "Come si progetta un buon pannello di anticorpi?",
    },
    tutorNoGates: {
      walkThrough: "Guidami passo per passo nel gating di questi dati",
      parameters: "Quali parametri ci sono nel mio file e che cosa misurano?",
      compensation: "Spiegami che cosa fa la compensazione ai miei dati",
    },
    tutorWithGates: {
      populations: "Spiegami le popolazioni che ho identificato",
      percentages: "Perché i miei gate hanno queste percentuali?",
      improve: "Come posso migliorare la mia strategia di gating?",
    },
    copilotNoFile: {
      experimentTypes: "Quali tipi di esperimenti di citometria a flusso posso analizzare?",
      getStarted: "Come inizio a usare Morvantix?",
      compensation: "Spiegami la compensazione nella citometria a flusso",
    },
    suggestStrategy: "Suggerisci una strategia di gating per {file}",
    identifyPopulations: "Aiutami a identificare le principali popolazioni cellulari",
    transforms: "Quali trasformazioni dovrei usare per i miei canali di fluorescenza?",
    summarize: "Riassumi le statistiche delle mie popolazioni gated",
    expectedRanges: "Le percentuali dei miei gate rientrano negli intervalli attesi?",
    omip: "Quale pannello OMIP corrisponde ai miei marcatori?",
    showParameters: "Mostrami i parametri disponibili in {file}",
  },
  toolCard: {
    refused: "rifiutata",
    notRun: "non eseguita",
    failed: "non riuscita",
    args: "Argomenti:",
    result: "Risultato:",
    tools: {
      list_parameters: "Elenca parametri",
      get_sample_metadata: "Leggi metadati",
      get_statistics: "Leggi statistiche",
      create_gate: "Crea gate",
      evaluate_gate: "Valuta gate",
      list_gates: "Elenca gate",
      set_plot_parameters: "Imposta assi del grafico",
      set_transform: "Imposta trasformazione",
      suggest_gating_strategy: "Suggerisci strategia",
      analyze_distributions: "Analizza distribuzioni",
      name_populations: "Dai nome alle popolazioni",
      toggle_compensation: "Attiva/disattiva compensazione",
      delete_gate: "Elimina gate",
      rename_gate: "Rinomina gate",
      run_auto_gate: "Esegui auto-gating",
      predict_populations: "Esegui il modello di gating (GX-4)",
      apply_model_gates: "Applica i gate del modello",
      propose_singlet_gate: "Calcola gate dei singoletti",
      propose_scatter_gate: "Calcola gate di scatter",
      find_threshold: "Trova soglia",
      run_statistical_test: "Esegui test statistico",
      get_compensation_matrix: "Leggi matrice di compensazione",
      build_figure: "Costruisci figura",
      export_figure: "Esporta figura",
    },
  },
  actions: {
    movedUnder:
      "“{gate}” posizionato sotto “{parent}”, il gate di controllo qualità proposto dopo di esso, così che la gerarchia segua l’ordine scatter → singoletti → linea.",
    unmatchedNumbers:
      "L’assistente ha scritto qui {numbers}, che Morvantix non ha potuto ricondurre a nessun valore da esso calcolato. Prendi i numeri dall’elenco dei gate e dalla tabella delle statistiche.",
    figureExperimental:
      "Le figure di un modello locale sono sperimentali: potrebbe ignorare opzioni che hai chiesto, come le barre di errore o il tipo di grafico. Controlla la figura in Graph Builder prima di usarla.",
    proposedSteps: "Passaggi proposti: approva o salta ciascuno:",
    applyAll: "Applica tutti",
    apply: "Applica",
    skip: "Salta",
    applied: "✓ applicato",
    failed: "non riuscito",
    skipped: "saltato",
    dataDrivenBadge: "basato sui dati: provvisorio, da verificare",
    lowConfidenceBadge: "confidenza bassa: verifica sul grafico",
    computedBadge: "calcolato dai dati",
    setAxes: "Cambia gli assi del grafico in {x} contro {y}",
    setTransform: "Imposta la trasformazione dell’asse {axis} su {transform}",
    enableCompensation: "Attiva la compensazione",
    disableCompensation: "Disattiva la compensazione",
    toggleCompensation: "Attiva/disattiva la compensazione",
    deleteGate: "Elimina il gate: {id}",
    renameGate: "Rinomina il gate in: {name}",
    unknown: "Azione sconosciuta",
    unnamed: "senza nome",
    gateTypes: {
      quadrant: "quadrante",
      boolean: "booleano",
      rectangle: "rettangolo",
      polygon: "poligono",
      ellipse: "ellisse",
      range: "intervallo",
      gate: "gate",
    },
    createGate: "Crea il gate “{name}” ({type})",
    createGateUnder: "Crea il gate “{name}” ({type}) sotto {parent}",
    polygonVertices: {
      one: "{x} contro {y}, {count} vertice",
      other: "{x} contro {y}, {count} vertici",
    },
    applyParentFirst: "Applica prima il suo gate padre “{parent}”.",
    destructiveDelete:
      "Distruttivo: elimina un gate non creato dal Copilot in questa conversazione ({origin}). Applicalo da solo se è ciò che vuoi; “{applyAll}” lo lascia fuori.",
    superseded: "Sostituito da un passaggio successivo che propone lo stesso gate: “{applyAll}” salta questo.",
    parentNotApplied:
      "Non creato: il suo gate padre “{parent}” non è stato applicato o non esiste più. Un gate non viene mai posizionato altrove che sotto il suo padre.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Non creato: la proposta non fornisce {fields} per questo gate ({type}), e Morvantix non li indovina. Chiedi al Copilot di misurare di nuovo il gate.",
    unknownGateType: "Non creato: “{type}” non è un tipo di gate che Morvantix sa creare.",
    unknownAction: "Non eseguito: “{type}” non è un passaggio che Morvantix conosce.",
    missingStepFields: "Non eseguito: il passaggio non indica {fields}, quindi non è stato cambiato nulla.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Taglio di Morvantix ricavato dai dati di questo file ({method}, confidenza {confidence}), misurato in {parent}. Provvisorio: verificalo sul grafico o rispetto a un controllo.",
    dataDrivenWholeFile: "l’intero file",
    dataDrivenMethodValley: "valle di densità",
    dataDrivenMethodMixture: "mistura di due popolazioni",
    dataDrivenMethodLowerTail: "sotto un singolo picco",
    dataDrivenMethodUpperTail: "sopra un singolo picco",
    dataDrivenMethodQuadrants: "quadranti",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "media",
    dataDrivenConfidenceLow: "bassa",
  },
  refused: {
    rebuiltSingle:
      "Il programma ha rifiutato le prime coordinate proposte per “{name}”, quindi il passaggio qui sotto è stato costruito in seguito. Controlla le coordinate mostrate su quel passaggio, non il riepilogo qui sopra.",
    rebuiltMultiple: {
      one: "Il programma ha rifiutato le prime coordinate proposte per {count} gate ({names}), quindi il suo passaggio qui sotto è stato costruito in seguito. Controlla le coordinate mostrate su quel passaggio, non il riepilogo qui sopra.",
      other:
        "Il programma ha rifiutato le prime coordinate proposte per {count} gate ({names}), quindi i loro passaggi qui sotto sono stati costruiti in seguito. Controlla le coordinate mostrate su ciascun passaggio, non il riepilogo qui sopra.",
    },
    droppedSingle: "I controlli del programma hanno rifiutato “{name}”, che quindi non viene proposto. I passaggi di analisi qui sotto spiegano il perché.",
    droppedMultiple:
      "I controlli del programma hanno rifiutato {count} gate, che quindi non vengono proposti ({names}). I passaggi di analisi qui sotto spiegano il perché.",
    unnamed: "un gate",
  },
  export: {
    title: "Esporta la conversazione",
    intro: "Il file .zip conterrà:",
    jsonDesc:
      "Ogni messaggio, ogni chiamata a strumento con argomenti e risultato, i passaggi proposti e che cosa ne hai fatto, il provider e il modello, i tempi e l’uso di token.",
    transcriptDesc: "La stessa conversazione, leggibile da una persona.",
    figuresDesc: {
      one: "{count} figura costruita dal Copilot in questa conversazione.",
      other: "Le {count} figure costruite dal Copilot in questa conversazione.",
    },
    never: "Mai inclusi: dati degli eventi, chiavi API o altre credenziali.",
    redact: "Sostituisci nomi di file e percorsi delle cartelle con segnaposto",
    redactHint: "Come {file} e {folder}, uguali in tutta l’esportazione.",
    local: "Non viene caricato nulla. Sei tu a scegliere dove salvarlo e a chi inviarlo.",
    save: "Salva…",
    saved: "Conversazione salvata come {file}.",
    what: "Esportazione della conversazione",
    fileType: "Archivio ZIP",
  },
  backend: {
    maxIterationsKept: {
      one: "Mi sono fermato dopo {iterations} passaggi senza completare la richiesta. {count} azione che ho proposto lungo il percorso non è interessata e attende ancora la tua approvazione.\n\nChiedimi di continuare, oppure fai una richiesta più mirata: di solito una popolazione alla volta basta per arrivare in fondo.",
      other:
        "Mi sono fermato dopo {iterations} passaggi senza completare la richiesta. Le {count} azioni che ho proposto lungo il percorso non sono interessate e attendono ancora la tua approvazione.\n\nChiedimi di continuare, oppure fai una richiesta più mirata: di solito una popolazione alla volta basta per arrivare in fondo.",
    },
    maxIterations:
      "Mi sono fermato dopo {iterations} passaggi senza completare la richiesta.\n\nChiedimi di continuare, oppure fai una richiesta più mirata: di solito una popolazione alla volta basta per arrivare in fondo.",
    gateRetryKept: {
      one: "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno descriveva una regione che non poteva contenere alcun evento sui canali interessati, quindi non ne è stato creato nessuno. {count} azione proposta prima in questa conversazione non è interessata e attende ancora la tua approvazione.\n\nDi solito significa che il modello non legge gli intervalli dei canali prima di scegliere le coordinate. Puoi disegnare il gate direttamente sul grafico, oppure aprire le impostazioni IA e scegliere un modello con risultati misurati migliori in questo compito.",
      other:
        "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno descriveva una regione che non poteva contenere alcun evento sui canali interessati, quindi non ne è stato creato nessuno. Le {count} azioni proposte prima in questa conversazione non sono interessate e attendono ancora la tua approvazione.\n\nDi solito significa che il modello non legge gli intervalli dei canali prima di scegliere le coordinate. Puoi disegnare il gate direttamente sul grafico, oppure aprire le impostazioni IA e scegliere un modello con risultati misurati migliori in questo compito.",
    },
    gateRetry:
      "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno descriveva una regione che non poteva contenere alcun evento sui canali interessati, quindi non ne è stato creato nessuno.\n\nDi solito significa che il modello non legge gli intervalli dei canali prima di scegliere le coordinate. Puoi disegnare il gate direttamente sul grafico, oppure aprire le impostazioni IA e scegliere un modello con risultati misurati migliori in questo compito.",
    gateRetryNamingKept: {
      one: "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno è stato rifiutato perché il nome o i canali non corrispondevano a questo pannello (per esempio un marcatore che né i canali del gate né i suoi gate padre riportano), quindi non ne è stato creato nessuno. {count} azione proposta prima in questa conversazione non è interessata e attende ancora la tua approvazione.\n\nVerifica che i marcatori richiesti siano annotati sui canali di questo file (il nome visualizzato di un canale si imposta con Modifica nomi dei parametri), oppure disegna il gate direttamente sul grafico.",
      other:
        "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno è stato rifiutato perché il nome o i canali non corrispondevano a questo pannello (per esempio un marcatore che né i canali del gate né i suoi gate padre riportano), quindi non ne è stato creato nessuno. Le {count} azioni proposte prima in questa conversazione non sono interessate e attendono ancora la tua approvazione.\n\nVerifica che i marcatori richiesti siano annotati sui canali di questo file (il nome visualizzato di un canale si imposta con Modifica nomi dei parametri), oppure disegna il gate direttamente sul grafico.",
    },
    gateRetryNaming:
      "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno è stato rifiutato perché il nome o i canali non corrispondevano a questo pannello (per esempio un marcatore che né i canali del gate né i suoi gate padre riportano), quindi non ne è stato creato nessuno.\n\nVerifica che i marcatori richiesti siano annotati sui canali di questo file (il nome visualizzato di un canale si imposta con Modifica nomi dei parametri), oppure disegna il gate direttamente sul grafico.",
    gateRetryMixedKept: {
      one: "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Sono stati rifiutati per motivi diversi (coordinate che non potevano contenere alcun evento, oppure un nome o canali che non corrispondevano a questo pannello), quindi non ne è stato creato nessuno. {count} azione proposta prima in questa conversazione non è interessata e attende ancora la tua approvazione.\n\nPuoi disegnare il gate direttamente sul grafico, oppure aprire le impostazioni IA e scegliere un modello con risultati misurati migliori in questo compito.",
      other:
        "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Sono stati rifiutati per motivi diversi (coordinate che non potevano contenere alcun evento, oppure un nome o canali che non corrispondevano a questo pannello), quindi non ne è stato creato nessuno. Le {count} azioni proposte prima in questa conversazione non sono interessate e attendono ancora la tua approvazione.\n\nPuoi disegnare il gate direttamente sul grafico, oppure aprire le impostazioni IA e scegliere un modello con risultati misurati migliori in questo compito.",
    },
    gateRetryMixed:
      "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Sono stati rifiutati per motivi diversi (coordinate che non potevano contenere alcun evento, oppure un nome o canali che non corrispondevano a questo pannello), quindi non ne è stato creato nessuno.\n\nPuoi disegnare il gate direttamente sul grafico, oppure aprire le impostazioni IA e scegliere un modello con risultati misurati migliori in questo compito.",
    gateRetryProvenanceKept: {
      one: "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno è stato rifiutato perché i suoi confini erano stati digitati dal modello invece di essere misurati su questo file dagli strumenti di gating di Morvantix, quindi non ne è stato creato nessuno. {count} azione proposta prima in questa conversazione non è interessata e attende ancora la tua approvazione.\n\nChiedi di nuovo nominando la popolazione, così vengono usati gli strumenti di misura, oppure disegna il gate direttamente sul grafico.",
      other:
        "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno è stato rifiutato perché i suoi confini erano stati digitati dal modello invece di essere misurati su questo file dagli strumenti di gating di Morvantix, quindi non ne è stato creato nessuno. Le {count} azioni proposte prima in questa conversazione non sono interessate e attendono ancora la tua approvazione.\n\nChiedi di nuovo nominando la popolazione, così vengono usati gli strumenti di misura, oppure disegna il gate direttamente sul grafico.",
    },
    gateRetryProvenance:
      "Mi sono fermato dopo {attempts} tentativi di posizionare un gate. Ognuno è stato rifiutato perché i suoi confini erano stati digitati dal modello invece di essere misurati su questo file dagli strumenti di gating di Morvantix, quindi non ne è stato creato nessuno.\n\nChiedi di nuovo nominando la popolazione, così vengono usati gli strumenti di misura, oppure disegna il gate direttamente sul grafico.",
    repeatStopKept: {
      one: "Mi sono fermato dopo aver proposto per {repeats} volte di seguito gate che erano già in attesa della tua approvazione. {count} azione che ho proposto lungo il percorso non è interessata e attende ancora la tua approvazione.\n\nEsamina le proposte qui sotto, poi chiedimi la popolazione successiva.",
      other:
        "Mi sono fermato dopo aver proposto per {repeats} volte di seguito gate che erano già in attesa della tua approvazione. Le {count} azioni che ho proposto lungo il percorso non sono interessate e attendono ancora la tua approvazione.\n\nEsamina le proposte qui sotto, poi chiedimi la popolazione successiva.",
    },
    missingMarkerKept: {
      one: "Questo file non ha un canale {markers} a sé, quindi non posso fare il gating di una popolazione definita da {markers}. Mi sono fermato invece di usare un altro canale al suo posto. {count} azione proposta prima in questa conversazione non è interessata e attende ancora la tua approvazione.\n\nSe un canale riporta {markers}, dagli un nome con Modifica nomi dei parametri; altrimenti chiedi un gate che questo pannello consenta.",
      other:
        "Questo file non ha un canale {markers} a sé, quindi non posso fare il gating di una popolazione definita da {markers}. Mi sono fermato invece di usare un altro canale al suo posto. Le {count} azioni proposte prima in questa conversazione non sono interessate e attendono ancora la tua approvazione.\n\nSe un canale riporta {markers}, dagli un nome con Modifica nomi dei parametri; altrimenti chiedi un gate che questo pannello consenta.",
    },
    missingMarker:
      "Questo file non ha un canale {markers} a sé, quindi non posso fare il gating di una popolazione definita da {markers}. Mi sono fermato invece di usare un altro canale al suo posto.\n\nSe un canale riporta {markers}, dagli un nome con Modifica nomi dei parametri; altrimenti chiedi un gate che questo pannello consenta.",
    missingMarkersKept: {
      one: "Questo file non ha canali {markers} a sé, quindi non posso fare il gating delle popolazioni che definiscono. Mi sono fermato invece di usare altri canali al loro posto. {count} azione proposta prima in questa conversazione non è interessata e attende ancora la tua approvazione.\n\nSe un canale riporta {markers}, dagli un nome con Modifica nomi dei parametri; altrimenti chiedi un gate che questo pannello consenta.",
      other:
        "Questo file non ha canali {markers} a sé, quindi non posso fare il gating delle popolazioni che definiscono. Mi sono fermato invece di usare altri canali al loro posto. Le {count} azioni proposte prima in questa conversazione non sono interessate e attendono ancora la tua approvazione.\n\nSe un canale riporta {markers}, dagli un nome con Modifica nomi dei parametri; altrimenti chiedi un gate che questo pannello consenta.",
    },
    missingMarkers:
      "Questo file non ha canali {markers} a sé, quindi non posso fare il gating delle popolazioni che definiscono. Mi sono fermato invece di usare altri canali al loro posto.\n\nSe un canale riporta {markers}, dagli un nome con Modifica nomi dei parametri; altrimenti chiedi un gate che questo pannello consenta.",
    contextFullKept: {
      one: "Mi sono fermato perché questa conversazione ha riempito la finestra di contesto del modello locale. {count} azione che ho proposto lungo il percorso non è interessata e attende ancora la tua approvazione.\n\nInizia una nuova chat per continuare, oppure chiedi meno popolazioni alla volta.",
      other:
        "Mi sono fermato perché questa conversazione ha riempito la finestra di contesto del modello locale. Le {count} azioni che ho proposto lungo il percorso non sono interessate e attendono ancora la tua approvazione.\n\nInizia una nuova chat per continuare, oppure chiedi meno popolazioni alla volta.",
    },
    contextFull:
      "Mi sono fermato perché questa conversazione ha riempito la finestra di contesto del modello locale.\n\nInizia una nuova chat per continuare, oppure chiedi meno popolazioni alla volta.",
  },
};
