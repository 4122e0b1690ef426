// Der Copilot-Bereich: Gespräch, Vorschläge und ihre Schritte, Kontext, Export und die Meldungen des Kerns.
export default {
  modes: {
    copilot: "Copilot",
    tutor: "Tutor",
    tutorTip: "Nur lesend: erklärt anhand Ihrer Daten, ändert keine Gates",
  },
  header: {
    gatingModel: "Gating-Modell",
    gatingModelRunning: "Gating-Modell… {seconds} s",
    runGatingModel: "Das Morvantix-Gating-Modell ausführen",
    runGatingModelEta: "Das Morvantix-Gating-Modell ausführen – {estimate} auf der CPU dieses Rechners",
    exportConversation: "Gespräch exportieren…",
    clearChat: "Chat leeren",
    settings: "KI-Einstellungen",
    close: "Schließen",
  },
  estimate: {
    minutes: "etwa {count} Minuten",
    aboutAMinute: "etwa eine Minute",
    estimated: "{estimate} (geschätzt)",
  },
  gx4: {
    runningTitle: "Morvantix-Gating-Modell – läuft",
    planRunningTitle: "Morvantix-Gating-Modell – läuft für diese Anfrage",
    elapsed: "{seconds} s vergangen",
    elapsedEta: "{seconds} s vergangen · {estimate} auf diesem Rechner",
    elapsedOverran: "{seconds} s vergangen · Dauert länger als geschätzt – wird weiter berechnet",
    runsLocally: "Läuft auf der CPU dieses Rechners – das Gating-Modell nutzt die GPU nicht. Kein API-Schlüssel, kein Sprachmodell, nichts wird hochgeladen.",
    offer: "Ich kann zuerst das {model} auf diese Datei anwenden – es schlägt eine vollständige Hierarchie vor und sagt, wo es nicht helfen kann.",
    modelName: "Morvantix-Gating-Modell",
    takes: "Dauert {estimate} auf der CPU dieses Rechners – das Gating-Modell nutzt die GPU nicht. Kein API-Schlüssel und kein Sprachmodell nötig.",
    runIt: "Ausführen",
    notNow: "Jetzt nicht",
  },
  empty: {
    tutorTitle: "Tutor für Durchflusszytometrie",
    copilotTitle: "Morvantix KI-Copilot",
    tutorWithFile: "Lernen Sie Konzepte der Durchflusszytometrie mit Ihren Daten aus {file} als Beispielen.",
    copilotWithFile: "{file} wird analysiert. Fragen Sie mich zu Ihren Daten, zu Gating-Strategien oder zur Fehlersuche.",
    tutorNoFile: "Bitten Sie mich, ein beliebiges Konzept der Durchflusszytometrie zu erklären. Ich führe Sie Schritt für Schritt hindurch.",
    copilotNoFile: "Fragen Sie zur Durchflusszytometrie, holen Sie sich Hilfe bei Gating-Strategien oder klären Sie Probleme in der Analyse.",
    configure: "Richten Sie zum Start einen KI-Anbieter ein",
    tryAsking: "Fragen Sie zum Beispiel:",
  },
  errors: {
    notConfigured: "Kein KI-Anbieter eingerichtet. Klicken Sie auf das Einstellungssymbol, um einen Anbieter einzurichten.",
    ollamaMissingUseBuiltin: "Ollama ist nicht installiert. Für die integrierte Engine ist {model} heruntergeladen – stattdessen dieses verwenden?",
    useBuiltinModel: "{model} verwenden",
    ollamaMissingNoBuiltin:
      "Ollama ist nicht installiert. Laden Sie es von {site} herunter, installieren Sie es und versuchen Sie es dann erneut – oder laden Sie unter KI-Einstellungen → Lokales LLM ein integriertes Modell herunter (keine zusätzliche Software nötig).",
    openLocalLlm: "KI-Einstellungen öffnen",
    builtinModelApplied: "Jetzt wird {model} mit der integrierten Engine verwendet. Senden Sie Ihre Nachricht erneut.",
    runOnCpu: "Vorerst auf der CPU ausführen",
    cpuFallbackAccepted:
      "Das Sprachmodell läuft bis zum Schließen des Programms auf der CPU – langsamer, die GPU wird nicht genutzt. Senden Sie Ihre Nachricht erneut. Um die GPU zu nutzen, reparieren Sie die Engine in den KI-Einstellungen.",
  },
  messages: {
    copy: "Kopieren",
    assistantMark: "KI",
    thinking: "Denkt nach…",
    analyzing: "Analysiert…",
    loadingModel:
      "Das lokale Modell wird geladen – bisher {seconds} s. Beim ersten Start nach einem Neustart wird das ganze Modell von der Festplatte gelesen; auf einem langsamen Datenträger kann das mehrere Minuten dauern.",
  },
  input: {
    placeholder: "Fragen Sie zu Ihren Durchflusszytometrie-Daten…",
    placeholderNoProvider: "Richten Sie zuerst in den Einstellungen einen Anbieter ein",
    send: "Senden",
    context: "Kontext: {file}",
    gateCount: {
      one: "{count} Gate",
      other: "{count} Gates",
    },
  },
  context: {
    title: "Versuchskontext",
    experimentType: "Versuchsart",
    sampleType: "Probenart",
    species: "Spezies",
    researchQuestion: "Fragestellung",
    optional: "(optional)",
    placeholder: "Was möchten Sie herausfinden?",
    select: "-- Auswählen --",
    clearAll: "Alles leeren",
    experimentTypes: {
      immunophenotyping: "Immunphänotypisierung",
      cellCycle: "Zellzyklus",
      apoptosis: "Apoptose",
      proliferation: "Proliferation",
      ics: "Intrazelluläre Zytokinfärbung",
      receptorOccupancy: "Rezeptorbelegung",
      rareEvent: "Nachweis seltener Ereignisse",
      other: "Sonstige",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Vollblut",
      boneMarrow: "Knochenmark",
      spleen: "Milz",
      lymphNode: "Lymphknoten",
      tumor: "Tumor",
      cellLine: "Zelllinie",
      other: "Sonstige",
    },
    speciesOptions: {
      human: "Mensch",
      mouse: "Maus",
      rat: "Ratte",
      nhp: "Nichtmenschlicher Primat",
      other: "Sonstige",
    },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Was ist Durchflusszytometrie und wie funktioniert sie?",
      scatterVsFluorescence: "Erkläre den Unterschied zwischen Streulicht und Fluoreszenz",
      panelDesign: "Wie entwerfe ich ein gutes Antikörperpanel?",
    },
    tutorNoGates: {
      walkThrough: "Führe mich Schritt für Schritt durch das Gating dieser Daten",
      parameters: "Welche Parameter enthält meine Datei und was messen sie?",
      compensation: "Erkläre, was die Kompensation mit meinen Daten macht",
    },
    tutorWithGates: {
      populations: "Erkläre mir die Populationen, die ich bestimmt habe",
      percentages: "Warum haben meine Gates genau diese Prozentwerte?",
      improve: "Wie kann ich meine Gating-Strategie verbessern?",
    },
    copilotNoFile: {
      experimentTypes: "Welche Arten von Durchflusszytometrie-Versuchen kann ich analysieren?",
      getStarted: "Wie fange ich mit Morvantix an?",
      compensation: "Erkläre die Kompensation in der Durchflusszytometrie",
    },
    suggestStrategy: "Schlage eine Gating-Strategie für {file} vor",
    identifyPopulations: "Hilf mir, die wichtigsten Zellpopulationen zu bestimmen",
    transforms: "Welche Transformationen sollte ich für meine Fluoreszenzkanäle verwenden?",
    summarize: "Fasse die Statistiken meiner gegateten Populationen zusammen",
    expectedRanges: "Liegen meine Gate-Prozentwerte im erwarteten Bereich?",
    omip: "Welches OMIP-Panel passt zu meinen Markern?",
    showParameters: "Zeige mir die verfügbaren Parameter in {file}",
  },
  toolCard: {
    refused: "abgelehnt",
    notRun: "nicht ausgeführt",
    failed: "fehlgeschlagen",
    args: "Argumente:",
    result: "Ergebnis:",
    tools: {
      list_parameters: "Parameter auflisten",
      get_sample_metadata: "Metadaten abrufen",
      get_statistics: "Statistiken abrufen",
      create_gate: "Gate erstellen",
      evaluate_gate: "Gate bewerten",
      list_gates: "Gates auflisten",
      set_plot_parameters: "Plot-Achsen setzen",
      set_transform: "Transformation setzen",
      suggest_gating_strategy: "Strategie vorschlagen",
      analyze_distributions: "Verteilungen analysieren",
      name_populations: "Populationen benennen",
      toggle_compensation: "Kompensation umschalten",
      delete_gate: "Gate löschen",
      rename_gate: "Gate umbenennen",
      run_auto_gate: "Auto-Gating ausführen",
      predict_populations: "Gating-Modell ausführen (GX-4)",
      apply_model_gates: "Modell-Gates anwenden",
      propose_singlet_gate: "Singlet-Gate berechnen",
      propose_scatter_gate: "Scatter-Gate berechnen",
      find_threshold: "Schwelle finden",
      run_statistical_test: "Statistischen Test ausführen",
      get_compensation_matrix: "Kompensationsmatrix abrufen",
      build_figure: "Abbildung erstellen",
      export_figure: "Abbildung exportieren",
    },
  },
  actions: {
    movedUnder:
      "„{gate}“ unter „{parent}“ eingeordnet, das danach vorgeschlagene Qualitätskontroll-Gate, damit die Hierarchie Scatter → Singlets → Linie folgt.",
    unmatchedNumbers:
      "Der Assistent hat hier {numbers} geschrieben; Morvantix konnte das keinem selbst berechneten Wert zuordnen. Übernehmen Sie Zahlen aus der Gate-Liste und der Statistiktabelle.",
    figureExperimental:
      "Abbildungen eines lokalen Modells sind experimentell: Es übergeht womöglich gewünschte Optionen wie die Fehlerbalken oder den Diagrammtyp. Prüfen Sie die Abbildung im Graph Builder, bevor Sie sie verwenden.",
    proposedSteps: "Vorgeschlagene Schritte – jeden annehmen oder überspringen:",
    applyAll: "Alle anwenden",
    apply: "Anwenden",
    skip: "Überspringen",
    applied: "✓ angewendet",
    failed: "fehlgeschlagen",
    skipped: "übersprungen",
    dataDrivenBadge: "datenbasiert – vorläufig, prüfen",
    lowConfidenceBadge: "geringe Konfidenz – im Plot prüfen",
    computedBadge: "aus den Daten berechnet",
    setAxes: "Plot-Achsen auf {x} gegen {y} ändern",
    setTransform: "Transformation der {axis}-Achse auf {transform} setzen",
    enableCompensation: "Kompensation einschalten",
    disableCompensation: "Kompensation ausschalten",
    toggleCompensation: "Kompensation umschalten",
    deleteGate: "Gate löschen: {id}",
    renameGate: "Gate umbenennen in: {name}",
    unknown: "Unbekannte Aktion",
    unnamed: "unbenannt",
    gateTypes: {
      quadrant: "Quadrant",
      boolean: "boolesch",
      rectangle: "Rechteck",
      polygon: "Polygon",
      ellipse: "Ellipse",
      range: "Bereich",
      gate: "Gate",
    },
    createGate: "Gate „{name}“ erstellen ({type})",
    createGateUnder: "Gate „{name}“ unter {parent} erstellen ({type})",
    polygonVertices: {
      one: "{x} gegen {y}, {count} Eckpunkt",
      other: "{x} gegen {y}, {count} Eckpunkte",
    },
    applyParentFirst: "Wenden Sie zuerst das übergeordnete Gate „{parent}“ an.",
    destructiveDelete:
      "Destruktiv: löscht ein Gate, das nicht der Copilot in diesem Gespräch erstellt hat ({origin}). Wenden Sie es einzeln an, wenn Sie das wollen; „{applyAll}“ lässt es aus.",
    superseded: "Durch einen späteren Schritt ersetzt, der dasselbe Gate vorschlägt – „{applyAll}“ überspringt diesen.",
    parentNotApplied:
      "Nicht erstellt: Das übergeordnete Gate „{parent}“ wurde nicht angewendet oder existiert nicht mehr. Ein Gate wird nie anderswo als unter seinem übergeordneten Gate angelegt.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Nicht erstellt: Dem Vorschlag fehlen für dieses Gate ({type}) die Angaben {fields}, und Morvantix rät sie nicht. Bitten Sie den Copilot, das Gate erneut zu messen.",
    unknownGateType: "Nicht erstellt: „{type}“ ist kein Gate-Typ, den Morvantix erstellen kann.",
    unknownAction: "Nicht ausgeführt: „{type}“ ist kein Schritt, den Morvantix kennt.",
    missingStepFields: "Nicht ausgeführt: Dem Schritt fehlt {fields}, daher wurde nichts geändert.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Von Morvantix aus den Daten dieser Datei geschnitten ({method}, Konfidenz {confidence}), gemessen in {parent}. Vorläufig – prüfen Sie es im Plot oder anhand einer Kontrolle.",
    dataDrivenWholeFile: "der ganzen Datei",
    dataDrivenMethodValley: "Dichtetal",
    dataDrivenMethodMixture: "Mischung zweier Populationen",
    dataDrivenMethodLowerTail: "unterhalb eines einzelnen Gipfels",
    dataDrivenMethodUpperTail: "oberhalb eines einzelnen Gipfels",
    dataDrivenMethodQuadrants: "Quadranten",
    dataDrivenConfidenceHigh: "hoch",
    dataDrivenConfidenceModerate: "mittel",
    dataDrivenConfidenceLow: "niedrig",
  },
  refused: {
    rebuiltSingle:
      "Das Programm hat die ersten für „{name}“ vorgeschlagenen Koordinaten abgelehnt; der Schritt unten wurde daher nachträglich erstellt. Prüfen Sie die Koordinaten an diesem Schritt, nicht die Zusammenfassung oben.",
    rebuiltMultiple: {
      one: "Das Programm hat die ersten vorgeschlagenen Koordinaten für {count} Gate ({names}) abgelehnt; sein Schritt unten wurde daher nachträglich erstellt. Prüfen Sie die Koordinaten an diesem Schritt, nicht die Zusammenfassung oben.",
      other:
        "Das Programm hat die ersten vorgeschlagenen Koordinaten für {count} Gates ({names}) abgelehnt; ihre Schritte unten wurden daher nachträglich erstellt. Prüfen Sie die Koordinaten an jedem Schritt, nicht die Zusammenfassung oben.",
    },
    droppedSingle: "Die Prüfungen des Programms haben „{name}“ abgelehnt, daher wird es nicht angeboten. Die Analyseschritte unten nennen den Grund.",
    droppedMultiple:
      "Die Prüfungen des Programms haben {count} Gates abgelehnt, daher werden sie nicht angeboten ({names}). Die Analyseschritte unten nennen den Grund.",
    unnamed: "ein Gate",
  },
  export: {
    title: "Gespräch exportieren",
    intro: "Die .zip-Datei enthält:",
    jsonDesc:
      "Jede Nachricht, jeden Werkzeugaufruf mit Argumenten und Ergebnis, die vorgeschlagenen Schritte und was Sie damit getan haben, Anbieter und Modell, Zeiten und Tokenverbrauch.",
    transcriptDesc: "Dasselbe Gespräch, für Menschen lesbar.",
    figuresDesc: {
      one: "{count} Abbildung, die der Copilot in diesem Gespräch erstellt hat.",
      other: "Die {count} Abbildungen, die der Copilot in diesem Gespräch erstellt hat.",
    },
    never: "Nie enthalten: Ereignisdaten, API-Schlüssel oder andere Zugangsdaten.",
    redact: "Dateinamen und Ordnerpfade durch Platzhalter ersetzen",
    redactHint: "Etwa {file} und {folder}, im ganzen Export gleich.",
    local: "Nichts wird hochgeladen. Sie bestimmen, wo Sie es speichern und an wen Sie es senden.",
    save: "Speichern…",
    saved: "Gespräch als {file} gespeichert.",
    what: "Gesprächsexport",
    fileType: "ZIP-Archiv",
  },
  backend: {
    maxIterationsKept: {
      one: "Ich habe nach {iterations} Schritten aufgehört, ohne diese Anfrage abzuschließen. {count} Aktion, die ich unterwegs vorgeschlagen habe, ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nBitten Sie mich weiterzumachen, oder stellen Sie eine engere Anfrage – eine Population nach der anderen reicht meist, um fertig zu werden.",
      other:
        "Ich habe nach {iterations} Schritten aufgehört, ohne diese Anfrage abzuschließen. Die {count} Aktionen, die ich unterwegs vorgeschlagen habe, sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nBitten Sie mich weiterzumachen, oder stellen Sie eine engere Anfrage – eine Population nach der anderen reicht meist, um fertig zu werden.",
    },
    maxIterations:
      "Ich habe nach {iterations} Schritten aufgehört, ohne diese Anfrage abzuschließen.\n\nBitten Sie mich weiterzumachen, oder stellen Sie eine engere Anfrage – eine Population nach der anderen reicht meist, um fertig zu werden.",
    gateRetryKept: {
      one: "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder beschrieb einen Bereich, der auf den betroffenen Kanälen keine Ereignisse enthalten kann, daher wurde keines erstellt. {count} früher in diesem Gespräch vorgeschlagene Aktion ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nDas heißt meist, dass das Modell die Wertebereiche der Kanäle nicht liest, bevor es Koordinaten wählt. Sie können das Gate direkt im Plot zeichnen oder in den KI-Einstellungen ein Modell wählen, das bei dieser Aufgabe nachweislich besser abschneidet.",
      other:
        "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder beschrieb einen Bereich, der auf den betroffenen Kanälen keine Ereignisse enthalten kann, daher wurde keines erstellt. Die {count} früher in diesem Gespräch vorgeschlagenen Aktionen sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nDas heißt meist, dass das Modell die Wertebereiche der Kanäle nicht liest, bevor es Koordinaten wählt. Sie können das Gate direkt im Plot zeichnen oder in den KI-Einstellungen ein Modell wählen, das bei dieser Aufgabe nachweislich besser abschneidet.",
    },
    gateRetry:
      "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder beschrieb einen Bereich, der auf den betroffenen Kanälen keine Ereignisse enthalten kann, daher wurde keines erstellt.\n\nDas heißt meist, dass das Modell die Wertebereiche der Kanäle nicht liest, bevor es Koordinaten wählt. Sie können das Gate direkt im Plot zeichnen oder in den KI-Einstellungen ein Modell wählen, das bei dieser Aufgabe nachweislich besser abschneidet.",
    gateRetryNamingKept: {
      one: "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder wurde abgelehnt, weil Name oder Kanäle nicht zu diesem Panel passten – etwa ein Marker, den weder die Kanäle des Gates noch seine übergeordneten Gates tragen –, daher wurde keines erstellt. {count} früher in diesem Gespräch vorgeschlagene Aktion ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nPrüfen Sie, ob die gewünschten Marker an den Kanälen dieser Datei eingetragen sind (den Anzeigenamen eines Kanals setzen Sie mit „Parameternamen bearbeiten“), oder zeichnen Sie das Gate direkt im Plot.",
      other:
        "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder wurde abgelehnt, weil Name oder Kanäle nicht zu diesem Panel passten – etwa ein Marker, den weder die Kanäle des Gates noch seine übergeordneten Gates tragen –, daher wurde keines erstellt. Die {count} früher in diesem Gespräch vorgeschlagenen Aktionen sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nPrüfen Sie, ob die gewünschten Marker an den Kanälen dieser Datei eingetragen sind (den Anzeigenamen eines Kanals setzen Sie mit „Parameternamen bearbeiten“), oder zeichnen Sie das Gate direkt im Plot.",
    },
    gateRetryNaming:
      "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder wurde abgelehnt, weil Name oder Kanäle nicht zu diesem Panel passten – etwa ein Marker, den weder die Kanäle des Gates noch seine übergeordneten Gates tragen –, daher wurde keines erstellt.\n\nPrüfen Sie, ob die gewünschten Marker an den Kanälen dieser Datei eingetragen sind (den Anzeigenamen eines Kanals setzen Sie mit „Parameternamen bearbeiten“), oder zeichnen Sie das Gate direkt im Plot.",
    gateRetryMixedKept: {
      one: "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Sie wurden aus verschiedenen Gründen abgelehnt – Koordinaten, die keine Ereignisse enthalten können, oder Name bzw. Kanäle, die nicht zu diesem Panel passten –, daher wurde keines erstellt. {count} früher in diesem Gespräch vorgeschlagene Aktion ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nSie können das Gate direkt im Plot zeichnen oder in den KI-Einstellungen ein Modell wählen, das bei dieser Aufgabe nachweislich besser abschneidet.",
      other:
        "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Sie wurden aus verschiedenen Gründen abgelehnt – Koordinaten, die keine Ereignisse enthalten können, oder Name bzw. Kanäle, die nicht zu diesem Panel passten –, daher wurde keines erstellt. Die {count} früher in diesem Gespräch vorgeschlagenen Aktionen sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nSie können das Gate direkt im Plot zeichnen oder in den KI-Einstellungen ein Modell wählen, das bei dieser Aufgabe nachweislich besser abschneidet.",
    },
    gateRetryMixed:
      "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Sie wurden aus verschiedenen Gründen abgelehnt – Koordinaten, die keine Ereignisse enthalten können, oder Name bzw. Kanäle, die nicht zu diesem Panel passten –, daher wurde keines erstellt.\n\nSie können das Gate direkt im Plot zeichnen oder in den KI-Einstellungen ein Modell wählen, das bei dieser Aufgabe nachweislich besser abschneidet.",
    gateRetryProvenanceKept: {
      one: "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder wurde abgelehnt, weil seine Grenzen vom Modell eingetippt statt von den Gating-Werkzeugen von Morvantix aus dieser Datei gemessen wurden, daher wurde keines erstellt. {count} früher in diesem Gespräch vorgeschlagene Aktion ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nFragen Sie erneut und nennen Sie dabei die Population, damit die Messwerkzeuge verwendet werden, oder zeichnen Sie das Gate direkt im Plot.",
      other:
        "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder wurde abgelehnt, weil seine Grenzen vom Modell eingetippt statt von den Gating-Werkzeugen von Morvantix aus dieser Datei gemessen wurden, daher wurde keines erstellt. Die {count} früher in diesem Gespräch vorgeschlagenen Aktionen sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nFragen Sie erneut und nennen Sie dabei die Population, damit die Messwerkzeuge verwendet werden, oder zeichnen Sie das Gate direkt im Plot.",
    },
    gateRetryProvenance:
      "Ich habe nach {attempts} Versuchen, ein Gate zu setzen, aufgehört. Jeder wurde abgelehnt, weil seine Grenzen vom Modell eingetippt statt von den Gating-Werkzeugen von Morvantix aus dieser Datei gemessen wurden, daher wurde keines erstellt.\n\nFragen Sie erneut und nennen Sie dabei die Population, damit die Messwerkzeuge verwendet werden, oder zeichnen Sie das Gate direkt im Plot.",
    repeatStopKept: {
      one: "Ich habe aufgehört, nachdem ich {repeats}-mal hintereinander Gates vorgeschlagen habe, die bereits auf Ihre Zustimmung warteten. {count} Aktion, die ich unterwegs vorgeschlagen habe, ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nPrüfen Sie die Vorschläge unten und fragen Sie mich dann nach der nächsten Population.",
      other:
        "Ich habe aufgehört, nachdem ich {repeats}-mal hintereinander Gates vorgeschlagen habe, die bereits auf Ihre Zustimmung warteten. Die {count} Aktionen, die ich unterwegs vorgeschlagen habe, sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nPrüfen Sie die Vorschläge unten und fragen Sie mich dann nach der nächsten Population.",
    },
    missingMarkerKept: {
      one: "Diese Datei hat keinen eigenen Kanal für {markers}, daher kann ich keine durch {markers} definierte Population gaten. Ich habe aufgehört, statt einen anderen Kanal an seiner Stelle zu verwenden. {count} früher in diesem Gespräch vorgeschlagene Aktion ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nWenn ein Kanal {markers} trägt, benennen Sie ihn mit „Parameternamen bearbeiten“; andernfalls fragen Sie nach einem Gate, das dieses Panel hergibt.",
      other:
        "Diese Datei hat keinen eigenen Kanal für {markers}, daher kann ich keine durch {markers} definierte Population gaten. Ich habe aufgehört, statt einen anderen Kanal an seiner Stelle zu verwenden. Die {count} früher in diesem Gespräch vorgeschlagenen Aktionen sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nWenn ein Kanal {markers} trägt, benennen Sie ihn mit „Parameternamen bearbeiten“; andernfalls fragen Sie nach einem Gate, das dieses Panel hergibt.",
    },
    missingMarker:
      "Diese Datei hat keinen eigenen Kanal für {markers}, daher kann ich keine durch {markers} definierte Population gaten. Ich habe aufgehört, statt einen anderen Kanal an seiner Stelle zu verwenden.\n\nWenn ein Kanal {markers} trägt, benennen Sie ihn mit „Parameternamen bearbeiten“; andernfalls fragen Sie nach einem Gate, das dieses Panel hergibt.",
    missingMarkersKept: {
      one: "Diese Datei hat keine eigenen Kanäle für {markers}, daher kann ich keine dadurch definierten Populationen gaten. Ich habe aufgehört, statt andere Kanäle an ihrer Stelle zu verwenden. {count} früher in diesem Gespräch vorgeschlagene Aktion ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nWenn ein Kanal {markers} trägt, benennen Sie ihn mit „Parameternamen bearbeiten“; andernfalls fragen Sie nach einem Gate, das dieses Panel hergibt.",
      other:
        "Diese Datei hat keine eigenen Kanäle für {markers}, daher kann ich keine dadurch definierten Populationen gaten. Ich habe aufgehört, statt andere Kanäle an ihrer Stelle zu verwenden. Die {count} früher in diesem Gespräch vorgeschlagenen Aktionen sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nWenn ein Kanal {markers} trägt, benennen Sie ihn mit „Parameternamen bearbeiten“; andernfalls fragen Sie nach einem Gate, das dieses Panel hergibt.",
    },
    missingMarkers:
      "Diese Datei hat keine eigenen Kanäle für {markers}, daher kann ich keine dadurch definierten Populationen gaten. Ich habe aufgehört, statt andere Kanäle an ihrer Stelle zu verwenden.\n\nWenn ein Kanal {markers} trägt, benennen Sie ihn mit „Parameternamen bearbeiten“; andernfalls fragen Sie nach einem Gate, das dieses Panel hergibt.",
    contextFullKept: {
      one: "Ich habe aufgehört, weil dieses Gespräch das Kontextfenster des lokalen Modells gefüllt hat. {count} Aktion, die ich unterwegs vorgeschlagen habe, ist davon nicht betroffen und wartet weiter auf Ihre Zustimmung.\n\nBeginnen Sie einen neuen Chat, um fortzufahren, oder fragen Sie nach weniger Populationen auf einmal.",
      other:
        "Ich habe aufgehört, weil dieses Gespräch das Kontextfenster des lokalen Modells gefüllt hat. Die {count} Aktionen, die ich unterwegs vorgeschlagen habe, sind davon nicht betroffen und warten weiter auf Ihre Zustimmung.\n\nBeginnen Sie einen neuen Chat, um fortzufahren, oder fragen Sie nach weniger Populationen auf einmal.",
    },
    contextFull:
      "Ich habe aufgehört, weil dieses Gespräch das Kontextfenster des lokalen Modells gefüllt hat.\n\nBeginnen Sie einen neuen Chat, um fortzufahren, oder fragen Sie nach weniger Populationen auf einmal.",
  },
};
