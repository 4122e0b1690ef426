// Le panneau du Copilot : conversation, propositions et leurs étapes, contexte, export et messages du moteur.
export default {
  modes: {
    copilot: "Copilot",
    tutor: "Tuteur",
    tutorTip: "Lecture seule : explique à partir de vos données, sans modifier les gates",
  },
  header: {
    gatingModel: "Modèle de gating",
    gatingModelRunning: "Modèle de gating… {seconds} s",
    runGatingModel: "Lancer le modèle de gating Morvantix",
    runGatingModelEta: "Lancer le modèle de gating Morvantix ({estimate} sur le CPU de cette machine)",
    exportConversation: "Exporter la conversation…",
    clearChat: "Effacer la conversation",
    settings: "Paramètres IA",
    close: "Fermer",
  },
  estimate: {
    minutes: "environ {count} minutes",
    aboutAMinute: "environ une minute",
    estimated: "{estimate} (estimation)",
  },
  gx4: {
    runningTitle: "Modèle de gating Morvantix : en cours",
    planRunningTitle: "Modèle de gating Morvantix : en cours pour cette demande",
    elapsed: "{seconds} s écoulées",
    elapsedEta: "{seconds} s écoulées · {estimate} sur cette machine",
    elapsedOverran: "{seconds} s écoulées · Plus long que prévu, le calcul continue",
    runsLocally:
      "S’exécute sur le CPU de cette machine : le modèle de gating n’utilise pas le GPU. Pas de clé API, pas de modèle de langage, rien n’est envoyé.",
    offer: "Je peux d’abord appliquer le {model} à ce fichier : il propose une hiérarchie complète et indique là où il ne peut pas aider.",
    modelName: "modèle de gating Morvantix",
    takes: "Prend {estimate} sur le CPU de cette machine : le modèle de gating n’utilise pas le GPU. Ni clé API ni modèle de langage nécessaires.",
    runIt: "Lancer",
    notNow: "Pas maintenant",
  },
  empty: {
    tutorTitle: "Tuteur de cytométrie en flux",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Apprenez les notions de cytométrie en flux avec vos données de {file} comme exemples.",
    copilotWithFile: "Analyse de {file}. Posez-moi vos questions sur vos données, les stratégies de gating ou le dépannage.",
    tutorNoFile: "Demandez-moi d’expliquer n’importe quelle notion de cytométrie en flux. Je vous guiderai pas à pas.",
    copilotNoFile: "Posez vos questions sur la cytométrie en flux, faites-vous aider sur les stratégies de gating ou résolvez des problèmes d’analyse.",
    configure: "Configurez un fournisseur d’IA pour commencer",
    tryAsking: "Essayez par exemple :",
  },
  errors: {
    notConfigured: "Aucun fournisseur d’IA configuré. Cliquez sur l’icône des paramètres pour en configurer un.",
    ollamaMissingUseBuiltin: "Ollama n’est pas installé. Vous avez téléchargé {model} pour le moteur intégré : l’utiliser à la place ?",
    useBuiltinModel: "Utiliser {model}",
    ollamaMissingNoBuiltin:
      "Ollama n’est pas installé. Téléchargez-le sur {site}, installez-le, puis réessayez, ou téléchargez un modèle intégré dans Paramètres IA → LLM local (aucun logiciel supplémentaire requis).",
    openLocalLlm: "Ouvrir les paramètres IA",
    builtinModelApplied: "{model} est maintenant utilisé sur le moteur intégré. Renvoyez votre message.",
    runOnCpu: "Exécuter sur le CPU pour l’instant",
    cpuFallbackAccepted:
      "Le modèle de langage s’exécutera sur le CPU jusqu’à la fermeture du programme : plus lent, et le GPU n’est pas utilisé. Renvoyez votre message. Pour utiliser le GPU, réparez le moteur dans les paramètres IA.",
  },
  messages: {
    copy: "Copier",
    assistantMark: "IA",
    thinking: "Réflexion…",
    analyzing: "Analyse…",
    loadingModel:
      "Chargement du modèle local : {seconds} s jusqu’ici. Le premier démarrage après un redémarrage lit tout le modèle sur le disque, ce qui peut prendre plusieurs minutes sur un disque lent.",
  },
  input: {
    placeholder: "Posez une question sur vos données de cytométrie en flux…",
    placeholderNoProvider: "Configurez d’abord un fournisseur dans les paramètres",
    send: "Envoyer",
    context: "Contexte : {file}",
    gateCount: {
      one: "{count} gate",
      other: "{count} gates",
    },
  },
  context: {
    title: "Contexte de l’expérience",
    experimentType: "Type d’expérience",
    sampleType: "Type d’échantillon",
    species: "Espèce",
    researchQuestion: "Question de recherche",
    optional: "(facultatif)",
    placeholder: "Que cherchez-vous à déterminer ?",
    select: "-- Choisir --",
    clearAll: "Tout effacer",
    experimentTypes: {
      immunophenotyping: "Immunophénotypage",
      cellCycle: "Cycle cellulaire",
      apoptosis: "Apoptose",
      proliferation: "Prolifération",
      ics: "Marquage intracellulaire des cytokines",
      receptorOccupancy: "Occupation des récepteurs",
      rareEvent: "Détection d’événements rares",
      other: "Autre",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Sang total",
      boneMarrow: "Moelle osseuse",
      spleen: "Rate",
      lymphNode: "Ganglion lymphatique",
      tumor: "Tumeur",
      cellLine: "Lignée cellulaire",
      other: "Autre",
    },
    speciesOptions: {
      human: "Humain",
      mouse: "Souris",
      rat: "Rat",
      nhp: "Primate non humain",
      other: "Autre",
    },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Qu’est-ce que la cytométrie en flux et comment fonctionne-t-elle ?",
      scatterVsFluorescence: "Explique la différence entre diffusion et fluorescence",
      panelDesign: "Comment concevoir un bon panel d’anticorps ?",
    },
    tutorNoGates: {
      walkThrough: "Guide-moi pas à pas dans le gating de ces données",
      parameters: "Quels sont les paramètres de mon fichier et que mesurent-ils ?",
      compensation: "Explique ce que la compensation fait à mes données",
    },
    tutorWithGates: {
      populations: "Parle-moi des populations que j’ai identifiées",
      percentages: "Pourquoi mes gates donnent-ils ces pourcentages ?",
      improve: "Comment améliorer ma stratégie de gating ?",
    },
    copilotNoFile: {
      experimentTypes: "Quels types d’expériences de cytométrie en flux puis-je analyser ?",
      getStarted: "Comment débuter avec Morvantix ?",
      compensation: "Explique la compensation en cytométrie en flux",
    },
    suggestStrategy: "Propose une stratégie de gating pour {file}",
    identifyPopulations: "Aide-moi à identifier les principales populations cellulaires",
    transforms: "Quelles transformations utiliser pour mes canaux de fluorescence ?",
    summarize: "Résume les statistiques de mes populations gatées",
    expectedRanges: "Les pourcentages de mes gates sont-ils dans les plages attendues ?",
    omip: "Quel panel OMIP correspond à mes marqueurs ?",
    showParameters: "Montre-moi les paramètres disponibles dans {file}",
  },
  toolCard: {
    refused: "refusé",
    notRun: "non exécuté",
    failed: "échec",
    args: "Arguments :",
    result: "Résultat :",
    tools: {
      list_parameters: "Lister les paramètres",
      get_sample_metadata: "Lire les métadonnées",
      get_statistics: "Lire les statistiques",
      create_gate: "Créer un gate",
      evaluate_gate: "Évaluer un gate",
      list_gates: "Lister les gates",
      set_plot_parameters: "Régler les axes du graphique",
      set_transform: "Régler la transformation",
      suggest_gating_strategy: "Proposer une stratégie",
      analyze_distributions: "Analyser les distributions",
      name_populations: "Nommer les populations",
      toggle_compensation: "Basculer la compensation",
      delete_gate: "Supprimer un gate",
      rename_gate: "Renommer un gate",
      run_auto_gate: "Lancer l’auto-gating",
      predict_populations: "Lancer le modèle de gating (GX-4)",
      apply_model_gates: "Appliquer les gates du modèle",
      propose_singlet_gate: "Calculer le gate des singulets",
      propose_scatter_gate: "Calculer le gate de diffusion",
      find_threshold: "Trouver un seuil",
      run_statistical_test: "Lancer un test statistique",
      get_compensation_matrix: "Lire la matrice de compensation",
      build_figure: "Construire une figure",
      export_figure: "Exporter une figure",
    },
  },
  actions: {
    movedUnder:
      "« {gate} » placé sous « {parent} », le gate de contrôle qualité proposé après lui, pour que la hiérarchie suive l’ordre diffusion → singulets → lignée.",
    unmatchedNumbers:
      "L’assistant a écrit ici {numbers}, que Morvantix n’a pu rapprocher d’aucune valeur qu’il a calculée. Reprenez les chiffres de la liste des gates et du tableau de statistiques.",
    figureExperimental:
      "Les figures d’un modèle local sont expérimentales : il peut omettre des options demandées, comme les barres d’erreur ou le type de graphique. Vérifiez la figure dans Graph Builder avant de l’utiliser.",
    proposedSteps: "Étapes proposées : approuvez ou ignorez chacune :",
    applyAll: "Tout appliquer",
    apply: "Appliquer",
    skip: "Ignorer",
    applied: "✓ appliqué",
    failed: "échec",
    skipped: "ignoré",
    dataDrivenBadge: "issu des données : provisoire, à vérifier",
    lowConfidenceBadge: "confiance faible : vérifiez sur le graphique",
    computedBadge: "calculé à partir des données",
    setAxes: "Passer les axes du graphique à {x} contre {y}",
    setTransform: "Régler la transformation de l’axe {axis} sur {transform}",
    enableCompensation: "Activer la compensation",
    disableCompensation: "Désactiver la compensation",
    toggleCompensation: "Basculer la compensation",
    deleteGate: "Supprimer le gate : {id}",
    renameGate: "Renommer le gate en : {name}",
    unknown: "Action inconnue",
    unnamed: "sans nom",
    gateTypes: {
      quadrant: "quadrant",
      boolean: "booléen",
      rectangle: "rectangle",
      polygon: "polygone",
      ellipse: "ellipse",
      range: "intervalle",
      gate: "gate",
    },
    createGate: "Créer le gate « {name} » ({type})",
    createGateUnder: "Créer le gate « {name} » ({type}) sous {parent}",
    polygonVertices: {
      one: "{x} contre {y}, {count} sommet",
      other: "{x} contre {y}, {count} sommets",
    },
    applyParentFirst: "Appliquez d’abord son gate parent « {parent} ».",
    destructiveDelete:
      "Destructif : supprime un gate qui n’a pas été créé par le Copilot dans cette conversation ({origin}). Appliquez-le seul si c’est bien voulu ; « {applyAll} » le laisse de côté.",
    superseded: "Remplacé par une étape ultérieure qui propose le même gate : « {applyAll} » ignore celle-ci.",
    parentNotApplied: "Non créé : son gate parent « {parent} » n’a pas été appliqué ou n’existe plus. Un gate n’est jamais placé ailleurs que sous son parent.",
    failedWith: "{action} : {error}",
    missingCoordinates:
      "Non créé : la proposition ne donne pas {fields} pour ce gate ({type}), et Morvantix ne les devine pas. Demandez au Copilot de mesurer à nouveau le gate.",
    unknownGateType: "Non créé : « {type} » n’est pas un type de gate que Morvantix sait créer.",
    unknownAction: "Non exécuté : « {type} » n’est pas une étape que Morvantix connaît.",
    missingStepFields: "Non exécuté : l’étape ne donne pas {fields}, donc rien n’a été modifié.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Découpé par Morvantix à partir des données de ce fichier ({method}, confiance {confidence}), mesuré dans {parent}. Provisoire : vérifiez-le sur le graphique ou par rapport à un contrôle.",
    dataDrivenWholeFile: "le fichier entier",
    dataDrivenMethodValley: "vallée de densité",
    dataDrivenMethodMixture: "mélange de deux populations",
    dataDrivenMethodLowerTail: "sous un pic unique",
    dataDrivenMethodUpperTail: "au-dessus d’un pic unique",
    dataDrivenMethodQuadrants: "quadrants",
    dataDrivenConfidenceHigh: "élevée",
    dataDrivenConfidenceModerate: "moyenne",
    dataDrivenConfidenceLow: "faible",
  },
  refused: {
    rebuiltSingle:
      "Le programme a refusé les premières coordonnées proposées pour « {name} » ; l’étape ci-dessous a donc été construite ensuite. Vérifiez les coordonnées affichées sur cette étape, pas le résumé ci-dessus.",
    rebuiltMultiple: {
      one: "Le programme a refusé les premières coordonnées proposées pour {count} gate ({names}) ; son étape ci-dessous a donc été construite ensuite. Vérifiez les coordonnées affichées sur cette étape, pas le résumé ci-dessus.",
      other:
        "Le programme a refusé les premières coordonnées proposées pour {count} gates ({names}) ; leurs étapes ci-dessous ont donc été construites ensuite. Vérifiez les coordonnées affichées sur chaque étape, pas le résumé ci-dessus.",
    },
    droppedSingle: "Les contrôles du programme ont refusé « {name} », qui n’est donc pas proposé. Les étapes d’analyse ci-dessous en donnent la raison.",
    droppedMultiple:
      "Les contrôles du programme ont refusé {count} gates, qui ne sont donc pas proposés ({names}). Les étapes d’analyse ci-dessous en donnent la raison.",
    unnamed: "un gate",
  },
  export: {
    title: "Exporter la conversation",
    intro: "Le fichier .zip contiendra :",
    jsonDesc:
      "Chaque message, chaque appel d’outil avec ses arguments et son résultat, les étapes proposées et ce que vous en avez fait, le fournisseur et le modèle, les durées et la consommation de jetons.",
    transcriptDesc: "La même conversation, lisible par une personne.",
    figuresDesc: {
      one: "{count} figure construite par le Copilot dans cette conversation.",
      other: "Les {count} figures construites par le Copilot dans cette conversation.",
    },
    never: "Jamais inclus : les données d’événements, les clés API ni aucun autre identifiant.",
    redact: "Remplacer les noms de fichiers et les chemins de dossiers par des substituts",
    redactHint: "Comme {file} et {folder}, identiques dans tout l’export.",
    local: "Rien n’est envoyé. Vous choisissez où l’enregistrer et à qui l’envoyer.",
    save: "Enregistrer…",
    saved: "Conversation enregistrée sous {file}.",
    what: "Export de la conversation",
    fileType: "Archive ZIP",
  },
  backend: {
    maxIterationsKept: {
      one: "Je me suis arrêté après {iterations} étapes sans terminer cette demande. L’action que j’ai proposée en chemin ({count}) n’est pas touchée et attend toujours votre approbation.\n\nDemandez-moi de continuer, ou formulez une demande plus ciblée : une population à la fois suffit généralement pour aller au bout.",
      other:
        "Je me suis arrêté après {iterations} étapes sans terminer cette demande. Les {count} actions que j’ai proposées en chemin ne sont pas touchées et attendent toujours votre approbation.\n\nDemandez-moi de continuer, ou formulez une demande plus ciblée : une population à la fois suffit généralement pour aller au bout.",
    },
    maxIterations:
      "Je me suis arrêté après {iterations} étapes sans terminer cette demande.\n\nDemandez-moi de continuer, ou formulez une demande plus ciblée : une population à la fois suffit généralement pour aller au bout.",
    gateRetryKept: {
      one: "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune décrivait une région qui ne pouvait contenir aucun événement sur les canaux concernés : aucune n’a donc été créée. L’action proposée plus tôt dans cette conversation ({count}) n’est pas touchée et attend toujours votre approbation.\n\nCela signifie généralement que le modèle ne lit pas les plages des canaux avant de choisir des coordonnées. Vous pouvez dessiner le gate directement sur le graphique, ou choisir dans les paramètres IA un modèle aux résultats mesurés plus solides pour cette tâche.",
      other:
        "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune décrivait une région qui ne pouvait contenir aucun événement sur les canaux concernés : aucune n’a donc été créée. Les {count} actions proposées plus tôt dans cette conversation ne sont pas touchées et attendent toujours votre approbation.\n\nCela signifie généralement que le modèle ne lit pas les plages des canaux avant de choisir des coordonnées. Vous pouvez dessiner le gate directement sur le graphique, ou choisir dans les paramètres IA un modèle aux résultats mesurés plus solides pour cette tâche.",
    },
    gateRetry:
      "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune décrivait une région qui ne pouvait contenir aucun événement sur les canaux concernés : aucune n’a donc été créée.\n\nCela signifie généralement que le modèle ne lit pas les plages des canaux avant de choisir des coordonnées. Vous pouvez dessiner le gate directement sur le graphique, ou choisir dans les paramètres IA un modèle aux résultats mesurés plus solides pour cette tâche.",
    gateRetryNamingKept: {
      one: "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune a été refusée parce que son nom ou ses canaux ne correspondaient pas à ce panel (par exemple un marqueur que ni les canaux du gate ni ses gates parents ne portent) : aucune n’a donc été créée. L’action proposée plus tôt dans cette conversation ({count}) n’est pas touchée et attend toujours votre approbation.\n\nVérifiez que les marqueurs demandés sont annotés sur les canaux de ce fichier (le nom affiché d’un canal se règle avec Modifier les noms des paramètres), ou dessinez le gate directement sur le graphique.",
      other:
        "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune a été refusée parce que son nom ou ses canaux ne correspondaient pas à ce panel (par exemple un marqueur que ni les canaux du gate ni ses gates parents ne portent) : aucune n’a donc été créée. Les {count} actions proposées plus tôt dans cette conversation ne sont pas touchées et attendent toujours votre approbation.\n\nVérifiez que les marqueurs demandés sont annotés sur les canaux de ce fichier (le nom affiché d’un canal se règle avec Modifier les noms des paramètres), ou dessinez le gate directement sur le graphique.",
    },
    gateRetryNaming:
      "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune a été refusée parce que son nom ou ses canaux ne correspondaient pas à ce panel (par exemple un marqueur que ni les canaux du gate ni ses gates parents ne portent) : aucune n’a donc été créée.\n\nVérifiez que les marqueurs demandés sont annotés sur les canaux de ce fichier (le nom affiché d’un canal se règle avec Modifier les noms des paramètres), ou dessinez le gate directement sur le graphique.",
    gateRetryMixedKept: {
      one: "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Elles ont été refusées pour différentes raisons (des coordonnées qui ne pouvaient contenir aucun événement, ou un nom ou des canaux qui ne correspondaient pas à ce panel) : aucune n’a donc été créée. L’action proposée plus tôt dans cette conversation ({count}) n’est pas touchée et attend toujours votre approbation.\n\nVous pouvez dessiner le gate directement sur le graphique, ou choisir dans les paramètres IA un modèle aux résultats mesurés plus solides pour cette tâche.",
      other:
        "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Elles ont été refusées pour différentes raisons (des coordonnées qui ne pouvaient contenir aucun événement, ou un nom ou des canaux qui ne correspondaient pas à ce panel) : aucune n’a donc été créée. Les {count} actions proposées plus tôt dans cette conversation ne sont pas touchées et attendent toujours votre approbation.\n\nVous pouvez dessiner le gate directement sur le graphique, ou choisir dans les paramètres IA un modèle aux résultats mesurés plus solides pour cette tâche.",
    },
    gateRetryMixed:
      "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Elles ont été refusées pour différentes raisons (des coordonnées qui ne pouvaient contenir aucun événement, ou un nom ou des canaux qui ne correspondaient pas à ce panel) : aucune n’a donc été créée.\n\nVous pouvez dessiner le gate directement sur le graphique, ou choisir dans les paramètres IA un modèle aux résultats mesurés plus solides pour cette tâche.",
    gateRetryProvenanceKept: {
      one: "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune a été refusée parce que ses limites avaient été saisies par le modèle au lieu d’être mesurées sur ce fichier par les outils de gating de Morvantix : aucune n’a donc été créée. L’action proposée plus tôt dans cette conversation ({count}) n’est pas touchée et attend toujours votre approbation.\n\nReformulez la demande en nommant la population, pour que les outils de mesure soient utilisés, ou dessinez le gate directement sur le graphique.",
      other:
        "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune a été refusée parce que ses limites avaient été saisies par le modèle au lieu d’être mesurées sur ce fichier par les outils de gating de Morvantix : aucune n’a donc été créée. Les {count} actions proposées plus tôt dans cette conversation ne sont pas touchées et attendent toujours votre approbation.\n\nReformulez la demande en nommant la population, pour que les outils de mesure soient utilisés, ou dessinez le gate directement sur le graphique.",
    },
    gateRetryProvenance:
      "Je me suis arrêté après {attempts} tentatives de placement d’un gate. Chacune a été refusée parce que ses limites avaient été saisies par le modèle au lieu d’être mesurées sur ce fichier par les outils de gating de Morvantix : aucune n’a donc été créée.\n\nReformulez la demande en nommant la population, pour que les outils de mesure soient utilisés, ou dessinez le gate directement sur le graphique.",
    repeatStopKept: {
      one: "Je me suis arrêté après avoir proposé {repeats} fois de suite des gates qui attendaient déjà votre approbation. L’action que j’ai proposée en chemin ({count}) n’est pas touchée et attend toujours votre approbation.\n\nExaminez les propositions ci-dessous, puis demandez-moi la population suivante.",
      other:
        "Je me suis arrêté après avoir proposé {repeats} fois de suite des gates qui attendaient déjà votre approbation. Les {count} actions que j’ai proposées en chemin ne sont pas touchées et attendent toujours votre approbation.\n\nExaminez les propositions ci-dessous, puis demandez-moi la population suivante.",
    },
    missingMarkerKept: {
      one: "Ce fichier n’a pas de canal {markers} distinct : je ne peux donc pas gater une population définie par {markers}. Je me suis arrêté plutôt que d’utiliser un autre canal à sa place. L’action proposée plus tôt dans cette conversation ({count}) n’est pas touchée et attend toujours votre approbation.\n\nSi un canal porte bien {markers}, nommez-le avec Modifier les noms des paramètres ; sinon, demandez un gate que ce panel permet.",
      other:
        "Ce fichier n’a pas de canal {markers} distinct : je ne peux donc pas gater une population définie par {markers}. Je me suis arrêté plutôt que d’utiliser un autre canal à sa place. Les {count} actions proposées plus tôt dans cette conversation ne sont pas touchées et attendent toujours votre approbation.\n\nSi un canal porte bien {markers}, nommez-le avec Modifier les noms des paramètres ; sinon, demandez un gate que ce panel permet.",
    },
    missingMarker:
      "Ce fichier n’a pas de canal {markers} distinct : je ne peux donc pas gater une population définie par {markers}. Je me suis arrêté plutôt que d’utiliser un autre canal à sa place.\n\nSi un canal porte bien {markers}, nommez-le avec Modifier les noms des paramètres ; sinon, demandez un gate que ce panel permet.",
    missingMarkersKept: {
      one: "Ce fichier n’a pas de canaux {markers} distincts : je ne peux donc pas gater les populations qu’ils définissent. Je me suis arrêté plutôt que d’utiliser d’autres canaux à leur place. L’action proposée plus tôt dans cette conversation ({count}) n’est pas touchée et attend toujours votre approbation.\n\nSi un canal porte bien {markers}, nommez-le avec Modifier les noms des paramètres ; sinon, demandez un gate que ce panel permet.",
      other:
        "Ce fichier n’a pas de canaux {markers} distincts : je ne peux donc pas gater les populations qu’ils définissent. Je me suis arrêté plutôt que d’utiliser d’autres canaux à leur place. Les {count} actions proposées plus tôt dans cette conversation ne sont pas touchées et attendent toujours votre approbation.\n\nSi un canal porte bien {markers}, nommez-le avec Modifier les noms des paramètres ; sinon, demandez un gate que ce panel permet.",
    },
    missingMarkers:
      "Ce fichier n’a pas de canaux {markers} distincts : je ne peux donc pas gater les populations qu’ils définissent. Je me suis arrêté plutôt que d’utiliser d’autres canaux à leur place.\n\nSi un canal porte bien {markers}, nommez-le avec Modifier les noms des paramètres ; sinon, demandez un gate que ce panel permet.",
    contextFullKept: {
      one: "Je me suis arrêté parce que cette conversation a rempli la fenêtre de contexte du modèle local. L’action que j’ai proposée en chemin ({count}) n’est pas touchée et attend toujours votre approbation.\n\nCommencez une nouvelle conversation pour continuer, ou demandez moins de populations à la fois.",
      other:
        "Je me suis arrêté parce que cette conversation a rempli la fenêtre de contexte du modèle local. Les {count} actions que j’ai proposées en chemin ne sont pas touchées et attendent toujours votre approbation.\n\nCommencez une nouvelle conversation pour continuer, ou demandez moins de populations à la fois.",
    },
    contextFull:
      "Je me suis arrêté parce que cette conversation a rempli la fenêtre de contexte du modèle local.\n\nCommencez une nouvelle conversation pour continuer, ou demandez moins de populations à la fois.",
  },
};
