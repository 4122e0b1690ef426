// El panel del Copilot: conversación, propuestas y sus pasos, contexto, exportación y mensajes del motor.
export default {
  modes: {
    copilot: "Copilot",
    tutor: "Tutor",
    tutorTip: "Solo lectura: enseña con sus datos; no modifica los gates",
  },
  header: {
    gatingModel: "Modelo de gating",
    gatingModelRunning: "Modelo de gating… {seconds} s",
    runGatingModel: "Ejecutar el modelo de gating de Morvantix",
    runGatingModelEta: "Ejecutar el modelo de gating de Morvantix ({estimate} en la CPU de este equipo)",
    exportConversation: "Exportar la conversación…",
    clearChat: "Borrar el chat",
    settings: "Configuración de IA",
    close: "Cerrar",
  },
  estimate: {
    minutes: "unos {count} minutos",
    aboutAMinute: "alrededor de un minuto",
    estimated: "{estimate} (estimado)",
  },
  gx4: {
    runningTitle: "Modelo de gating de Morvantix: en ejecución",
    planRunningTitle: "Modelo de gating de Morvantix: en ejecución para esta solicitud",
    elapsed: "{seconds} s transcurridos",
    elapsedEta: "{seconds} s transcurridos · {estimate} en este equipo",
    elapsedOverran: "{seconds} s transcurridos · Tarda más de lo estimado; sigue trabajando",
    runsLocally: "Se ejecuta en la CPU de este equipo: el modelo de gating no usa la GPU. Sin clave de API, sin modelo de lenguaje, no se sube nada.",
    offer: "Puedo ejecutar primero el {model} en este archivo: propone una jerarquía completa e indica dónde no puede ayudar.",
    modelName: "modelo de gating de Morvantix",
    takes: "Tarda {estimate} en la CPU de este equipo: el modelo de gating no usa la GPU. No necesita clave de API ni modelo de lenguaje.",
    runIt: "Ejecutar",
    notNow: "Ahora no",
  },
  empty: {
    tutorTitle: "Tutor de citometría de flujo",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Aprenda conceptos de citometría de flujo con sus datos de {file} como ejemplos.",
    copilotWithFile: "Analizando {file}. Pregúnteme por sus datos, por estrategias de gating o por la resolución de problemas.",
    tutorNoFile: "Pídame que le explique cualquier concepto de citometría de flujo. Se lo enseñaré paso a paso.",
    copilotNoFile: "Pregunte sobre citometría de flujo, pida ayuda con estrategias de gating o resuelva problemas de análisis.",
    configure: "Configure un proveedor de IA para empezar",
    tryAsking: "Pruebe a preguntar:",
  },
  errors: {
    notConfigured: "No hay ningún proveedor de IA configurado. Haga clic en el icono de configuración para configurar uno.",
    ollamaMissingUseBuiltin: "Ollama no está instalado. Tiene {model} descargado para el motor integrado. ¿Quiere usarlo en su lugar?",
    useBuiltinModel: "Usar {model}",
    ollamaMissingNoBuiltin:
      "Ollama no está instalado. Descárguelo de {site}, instálelo y vuelva a intentarlo, o descargue un modelo integrado en Configuración de IA → LLM local (no hace falta software adicional).",
    openLocalLlm: "Abrir la configuración de IA",
    builtinModelApplied: "Ahora se usa {model} en el motor integrado. Vuelva a enviar su mensaje.",
    runOnCpu: "Ejecutar en la CPU por ahora",
    cpuFallbackAccepted:
      "El modelo de lenguaje se ejecutará en la CPU hasta que se cierre el programa: más lento, y la GPU no se usa. Vuelva a enviar su mensaje. Para usar la GPU, repare el motor en la configuración de IA.",
  },
  messages: {
    copy: "Copiar",
    assistantMark: "IA",
    thinking: "Pensando…",
    analyzing: "Analizando…",
    loadingModel:
      "Cargando el modelo local: {seconds} s hasta ahora. El primer arranque tras reiniciar lee el modelo entero del disco, lo que puede tardar varios minutos en un disco lento.",
  },
  input: {
    placeholder: "Pregunte sobre sus datos de citometría de flujo…",
    placeholderNoProvider: "Configure primero un proveedor en la configuración",
    send: "Enviar",
    context: "Contexto: {file}",
    gateCount: {
      one: "{count} gate",
      other: "{count} gates",
    },
  },
  context: {
    title: "Contexto del experimento",
    experimentType: "Tipo de experimento",
    sampleType: "Tipo de muestra",
    species: "Especie",
    researchQuestion: "Pregunta de investigación",
    optional: "(opcional)",
    placeholder: "¿Qué quiere averiguar?",
    select: "-- Seleccionar --",
    clearAll: "Borrar todo",
    experimentTypes: {
      immunophenotyping: "Inmunofenotipado",
      cellCycle: "Ciclo celular",
      apoptosis: "Apoptosis",
      proliferation: "Proliferación",
      ics: "Tinción intracelular de citocinas",
      receptorOccupancy: "Ocupación de receptores",
      rareEvent: "Detección de eventos raros",
      other: "Otro",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Sangre total",
      boneMarrow: "Médula ósea",
      spleen: "Bazo",
      lymphNode: "Ganglio linfático",
      tumor: "Tumor",
      cellLine: "Línea celular",
      other: "Otro",
    },
    speciesOptions: {
      human: "Humano",
      mouse: "Ratón",
      rat: "Rata",
      nhp: "Primate no humano",
      other: "Otra",
    },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "¿Qué es la citometría de flujo y cómo funciona?",
      scatterVsFluorescence: "Explica la diferencia entre dispersión y fluorescencia",
      panelDesign: "¿Cómo diseño un buen panel de anticuerpos?",
    },
    tutorNoGates: {
      walkThrough: "Guíame paso a paso en el gating de estos datos",
      parameters: "¿Qué parámetros tiene mi archivo y qué miden?",
      compensation: "Explica qué hace la compensación con mis datos",
    },
    tutorWithGates: {
      populations: "Enséñame sobre las poblaciones que he identificado",
      percentages: "¿Por qué mis gates tienen estos porcentajes?",
      improve: "¿Cómo puedo mejorar mi estrategia de gating?",
    },
    copilotNoFile: {
      experimentTypes: "¿Qué tipos de experimentos de citometría de flujo puedo analizar?",
      getStarted: "¿Cómo empiezo con Morvantix?",
      compensation: "Explica la compensación en citometría de flujo",
    },
    suggestStrategy: "Sugiere una estrategia de gating para {file}",
    identifyPopulations: "Ayúdame a identificar las principales poblaciones celulares",
    transforms: "¿Qué transformaciones debo usar en mis canales de fluorescencia?",
    summarize: "Resume las estadísticas de mis poblaciones con gate",
    expectedRanges: "¿Están los porcentajes de mis gates dentro de los rangos esperados?",
    omip: "¿Qué panel OMIP corresponde a mis marcadores?",
    showParameters: "Muéstrame los parámetros disponibles en {file}",
  },
  toolCard: {
    refused: "rechazada",
    notRun: "no ejecutada",
    failed: "fallida",
    args: "Argumentos:",
    result: "Resultado:",
    tools: {
      list_parameters: "Listar parámetros",
      get_sample_metadata: "Leer metadatos",
      get_statistics: "Leer estadísticas",
      create_gate: "Crear gate",
      evaluate_gate: "Evaluar gate",
      list_gates: "Listar gates",
      set_plot_parameters: "Fijar ejes del gráfico",
      set_transform: "Fijar transformación",
      suggest_gating_strategy: "Sugerir estrategia",
      analyze_distributions: "Analizar distribuciones",
      name_populations: "Nombrar poblaciones",
      toggle_compensation: "Alternar compensación",
      delete_gate: "Eliminar gate",
      rename_gate: "Renombrar gate",
      run_auto_gate: "Ejecutar auto-gating",
      predict_populations: "Ejecutar el modelo de gating (GX-4)",
      apply_model_gates: "Aplicar gates del modelo",
      propose_singlet_gate: "Calcular gate de singletes",
      propose_scatter_gate: "Calcular gate de dispersión",
      find_threshold: "Buscar umbral",
      run_statistical_test: "Ejecutar prueba estadística",
      get_compensation_matrix: "Leer matriz de compensación",
      build_figure: "Construir figura",
      export_figure: "Exportar figura",
    },
  },
  actions: {
    movedUnder:
      "«{gate}» se ha colocado bajo «{parent}», el gate de control de calidad propuesto después, para que la jerarquía siga el orden dispersión → singletes → linaje.",
    unmatchedNumbers:
      "El asistente escribió aquí {numbers}, que Morvantix no pudo relacionar con ningún valor que haya calculado. Tome las cifras de la lista de gates y de la tabla de estadísticas.",
    figureExperimental:
      "Las figuras de un modelo local son experimentales: puede pasar por alto opciones que pidió, como las barras de error o el tipo de gráfico. Revise la figura en Graph Builder antes de usarla.",
    proposedSteps: "Pasos propuestos; apruebe u omita cada uno:",
    applyAll: "Aplicar todos",
    apply: "Aplicar",
    skip: "Omitir",
    applied: "✓ aplicado",
    failed: "falló",
    skipped: "omitido",
    dataDrivenBadge: "basado en datos: provisional, revíselo",
    lowConfidenceBadge: "confianza baja: revíselo en el gráfico",
    computedBadge: "calculado a partir de los datos",
    setAxes: "Cambiar los ejes del gráfico a {x} frente a {y}",
    setTransform: "Fijar la transformación del eje {axis} en {transform}",
    enableCompensation: "Activar la compensación",
    disableCompensation: "Desactivar la compensación",
    toggleCompensation: "Alternar la compensación",
    deleteGate: "Eliminar el gate: {id}",
    renameGate: "Renombrar el gate como: {name}",
    unknown: "Acción desconocida",
    unnamed: "sin nombre",
    gateTypes: {
      quadrant: "cuadrante",
      boolean: "booleano",
      rectangle: "rectángulo",
      polygon: "polígono",
      ellipse: "elipse",
      range: "intervalo",
      gate: "gate",
    },
    createGate: "Crear el gate «{name}» ({type})",
    createGateUnder: "Crear el gate «{name}» ({type}) bajo {parent}",
    polygonVertices: {
      one: "{x} frente a {y}, {count} vértice",
      other: "{x} frente a {y}, {count} vértices",
    },
    applyParentFirst: "Aplique primero su gate padre «{parent}».",
    destructiveDelete:
      "Destructivo: elimina un gate que no creó el Copilot en esta conversación ({origin}). Aplíquelo por separado si es lo que quiere; «{applyAll}» lo deja fuera.",
    superseded: "Sustituido por un paso posterior que propone el mismo gate: «{applyAll}» omite este.",
    parentNotApplied: "No creado: su gate padre «{parent}» no se ha aplicado o ya no existe. Un gate nunca se coloca en otro sitio que no sea bajo su padre.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "No creado: la propuesta no da {fields} para este gate ({type}), y Morvantix no se los inventa. Pida al Copilot que vuelva a medir el gate.",
    unknownGateType: "No creado: «{type}» no es un tipo de gate que Morvantix pueda crear.",
    unknownAction: "No realizado: «{type}» no es un paso que Morvantix conozca.",
    missingStepFields: "No realizado: el paso no indica {fields}, así que no se cambió nada.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Corte de Morvantix a partir de los datos de este archivo ({method}, confianza {confidence}), medido en {parent}. Provisional: revíselo en el gráfico o frente a un control.",
    dataDrivenWholeFile: "el archivo completo",
    dataDrivenMethodValley: "valle de densidad",
    dataDrivenMethodMixture: "mezcla de dos poblaciones",
    dataDrivenMethodLowerTail: "por debajo de un único pico",
    dataDrivenMethodUpperTail: "por encima de un único pico",
    dataDrivenMethodQuadrants: "cuadrantes",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "moderada",
    dataDrivenConfidenceLow: "baja",
  },
  refused: {
    rebuiltSingle:
      "El programa rechazó las primeras coordenadas propuestas para «{name}», así que el paso de abajo se construyó después. Compruebe las coordenadas que muestra ese paso, no el resumen de arriba.",
    rebuiltMultiple: {
      one: "El programa rechazó las primeras coordenadas propuestas para {count} gate ({names}), así que su paso de abajo se construyó después. Compruebe las coordenadas que muestra ese paso, no el resumen de arriba.",
      other:
        "El programa rechazó las primeras coordenadas propuestas para {count} gates ({names}), así que sus pasos de abajo se construyeron después. Compruebe las coordenadas que muestra cada paso, no el resumen de arriba.",
    },
    droppedSingle: "Las comprobaciones del programa rechazaron «{name}», así que no se ofrece. Los pasos de análisis de abajo explican por qué.",
    droppedMultiple:
      "Las comprobaciones del programa rechazaron {count} gates, así que no se ofrecen ({names}). Los pasos de análisis de abajo explican por qué.",
    unnamed: "un gate",
  },
  export: {
    title: "Exportar la conversación",
    intro: "El archivo .zip contendrá:",
    jsonDesc:
      "Cada mensaje, cada llamada a herramienta con sus argumentos y su resultado, los pasos propuestos y lo que hizo con ellos, el proveedor y el modelo, los tiempos y el uso de tokens.",
    transcriptDesc: "La misma conversación, legible para una persona.",
    figuresDesc: {
      one: "{count} figura que el Copilot construyó en esta conversación.",
      other: "Las {count} figuras que el Copilot construyó en esta conversación.",
    },
    never: "Nunca se incluyen: datos de eventos, claves de API ni otras credenciales.",
    redact: "Sustituir los nombres de archivo y las rutas de carpeta por marcadores",
    redactHint: "Como {file} y {folder}, iguales en toda la exportación.",
    local: "No se sube nada. Usted elige dónde guardarlo y a quién enviarlo.",
    save: "Guardar…",
    saved: "Conversación guardada como {file}.",
    what: "Exportación de la conversación",
    fileType: "Archivo ZIP",
  },
  backend: {
    maxIterationsKept: {
      one: "Me detuve tras {iterations} pasos sin terminar esa solicitud. {count} acción que propuse por el camino no se ve afectada y sigue esperando su aprobación.\n\nPídame que continúe o haga una solicitud más concreta: una población cada vez suele bastar para terminar.",
      other:
        "Me detuve tras {iterations} pasos sin terminar esa solicitud. Las {count} acciones que propuse por el camino no se ven afectadas y siguen esperando su aprobación.\n\nPídame que continúe o haga una solicitud más concreta: una población cada vez suele bastar para terminar.",
    },
    maxIterations:
      "Me detuve tras {iterations} pasos sin terminar esa solicitud.\n\nPídame que continúe o haga una solicitud más concreta: una población cada vez suele bastar para terminar.",
    gateRetryKept: {
      one: "Me detuve tras {attempts} intentos de colocar un gate. Cada uno describía una región que no podía contener ningún evento en los canales implicados, así que no se creó ninguno. {count} acción propuesta antes en esta conversación no se ve afectada y sigue esperando su aprobación.\n\nEsto suele indicar que el modelo no lee los rangos de los canales antes de elegir coordenadas. Puede dibujar el gate directamente en el gráfico, o abrir la configuración de IA y elegir un modelo con mejores resultados medidos en esta tarea.",
      other:
        "Me detuve tras {attempts} intentos de colocar un gate. Cada uno describía una región que no podía contener ningún evento en los canales implicados, así que no se creó ninguno. Las {count} acciones propuestas antes en esta conversación no se ven afectadas y siguen esperando su aprobación.\n\nEsto suele indicar que el modelo no lee los rangos de los canales antes de elegir coordenadas. Puede dibujar el gate directamente en el gráfico, o abrir la configuración de IA y elegir un modelo con mejores resultados medidos en esta tarea.",
    },
    gateRetry:
      "Me detuve tras {attempts} intentos de colocar un gate. Cada uno describía una región que no podía contener ningún evento en los canales implicados, así que no se creó ninguno.\n\nEsto suele indicar que el modelo no lee los rangos de los canales antes de elegir coordenadas. Puede dibujar el gate directamente en el gráfico, o abrir la configuración de IA y elegir un modelo con mejores resultados medidos en esta tarea.",
    gateRetryNamingKept: {
      one: "Me detuve tras {attempts} intentos de colocar un gate. Cada uno se rechazó porque su nombre o sus canales no encajaban con este panel (por ejemplo, un marcador que no llevan ni los canales del gate ni sus gates padre), así que no se creó ninguno. {count} acción propuesta antes en esta conversación no se ve afectada y sigue esperando su aprobación.\n\nCompruebe que los marcadores que pidió están anotados en los canales de este archivo (el nombre visible de un canal se fija con Editar nombres de parámetros), o dibuje el gate directamente en el gráfico.",
      other:
        "Me detuve tras {attempts} intentos de colocar un gate. Cada uno se rechazó porque su nombre o sus canales no encajaban con este panel (por ejemplo, un marcador que no llevan ni los canales del gate ni sus gates padre), así que no se creó ninguno. Las {count} acciones propuestas antes en esta conversación no se ven afectadas y siguen esperando su aprobación.\n\nCompruebe que los marcadores que pidió están anotados en los canales de este archivo (el nombre visible de un canal se fija con Editar nombres de parámetros), o dibuje el gate directamente en el gráfico.",
    },
    gateRetryNaming:
      "Me detuve tras {attempts} intentos de colocar un gate. Cada uno se rechazó porque su nombre o sus canales no encajaban con este panel (por ejemplo, un marcador que no llevan ni los canales del gate ni sus gates padre), así que no se creó ninguno.\n\nCompruebe que los marcadores que pidió están anotados en los canales de este archivo (el nombre visible de un canal se fija con Editar nombres de parámetros), o dibuje el gate directamente en el gráfico.",
    gateRetryMixedKept: {
      one: "Me detuve tras {attempts} intentos de colocar un gate. Se rechazaron por motivos distintos (coordenadas que no podían contener ningún evento, o un nombre o canales que no encajaban con este panel), así que no se creó ninguno. {count} acción propuesta antes en esta conversación no se ve afectada y sigue esperando su aprobación.\n\nPuede dibujar el gate directamente en el gráfico, o abrir la configuración de IA y elegir un modelo con mejores resultados medidos en esta tarea.",
      other:
        "Me detuve tras {attempts} intentos de colocar un gate. Se rechazaron por motivos distintos (coordenadas que no podían contener ningún evento, o un nombre o canales que no encajaban con este panel), así que no se creó ninguno. Las {count} acciones propuestas antes en esta conversación no se ven afectadas y siguen esperando su aprobación.\n\nPuede dibujar el gate directamente en el gráfico, o abrir la configuración de IA y elegir un modelo con mejores resultados medidos en esta tarea.",
    },
    gateRetryMixed:
      "Me detuve tras {attempts} intentos de colocar un gate. Se rechazaron por motivos distintos (coordenadas que no podían contener ningún evento, o un nombre o canales que no encajaban con este panel), así que no se creó ninguno.\n\nPuede dibujar el gate directamente en el gráfico, o abrir la configuración de IA y elegir un modelo con mejores resultados medidos en esta tarea.",
    gateRetryProvenanceKept: {
      one: "Me detuve tras {attempts} intentos de colocar un gate. Cada uno se rechazó porque sus límites los había escrito el modelo en lugar de medirlos en este archivo las herramientas de gating de Morvantix, así que no se creó ninguno. {count} acción propuesta antes en esta conversación no se ve afectada y sigue esperando su aprobación.\n\nVuelva a preguntar nombrando la población, para que se usen las herramientas de medida, o dibuje el gate directamente en el gráfico.",
      other:
        "Me detuve tras {attempts} intentos de colocar un gate. Cada uno se rechazó porque sus límites los había escrito el modelo en lugar de medirlos en este archivo las herramientas de gating de Morvantix, así que no se creó ninguno. Las {count} acciones propuestas antes en esta conversación no se ven afectadas y siguen esperando su aprobación.\n\nVuelva a preguntar nombrando la población, para que se usen las herramientas de medida, o dibuje el gate directamente en el gráfico.",
    },
    gateRetryProvenance:
      "Me detuve tras {attempts} intentos de colocar un gate. Cada uno se rechazó porque sus límites los había escrito el modelo en lugar de medirlos en este archivo las herramientas de gating de Morvantix, así que no se creó ninguno.\n\nVuelva a preguntar nombrando la población, para que se usen las herramientas de medida, o dibuje el gate directamente en el gráfico.",
    repeatStopKept: {
      one: "Me detuve después de proponer {repeats} veces seguidas gates que ya esperaban su aprobación. {count} acción que propuse por el camino no se ve afectada y sigue esperando su aprobación.\n\nRevise las propuestas de abajo y luego pídame la siguiente población.",
      other:
        "Me detuve después de proponer {repeats} veces seguidas gates que ya esperaban su aprobación. Las {count} acciones que propuse por el camino no se ven afectadas y siguen esperando su aprobación.\n\nRevise las propuestas de abajo y luego pídame la siguiente población.",
    },
    missingMarkerKept: {
      one: "Este archivo no tiene un canal propio para {markers}, así que no puedo hacer el gating de una población definida por {markers}. Me detuve en lugar de usar otro canal en su lugar. {count} acción propuesta antes en esta conversación no se ve afectada y sigue esperando su aprobación.\n\nSi algún canal lleva {markers}, póngale nombre con Editar nombres de parámetros; si no, pida un gate que este panel permita.",
      other:
        "Este archivo no tiene un canal propio para {markers}, así que no puedo hacer el gating de una población definida por {markers}. Me detuve en lugar de usar otro canal en su lugar. Las {count} acciones propuestas antes en esta conversación no se ven afectadas y siguen esperando su aprobación.\n\nSi algún canal lleva {markers}, póngale nombre con Editar nombres de parámetros; si no, pida un gate que este panel permita.",
    },
    missingMarker:
      "Este archivo no tiene un canal propio para {markers}, así que no puedo hacer el gating de una población definida por {markers}. Me detuve en lugar de usar otro canal en su lugar.\n\nSi algún canal lleva {markers}, póngale nombre con Editar nombres de parámetros; si no, pida un gate que este panel permita.",
    missingMarkersKept: {
      one: "Este archivo no tiene canales propios para {markers}, así que no puedo hacer el gating de las poblaciones que definen. Me detuve en lugar de usar otros canales en su lugar. {count} acción propuesta antes en esta conversación no se ve afectada y sigue esperando su aprobación.\n\nSi algún canal lleva {markers}, póngale nombre con Editar nombres de parámetros; si no, pida un gate que este panel permita.",
      other:
        "Este archivo no tiene canales propios para {markers}, así que no puedo hacer el gating de las poblaciones que definen. Me detuve en lugar de usar otros canales en su lugar. Las {count} acciones propuestas antes en esta conversación no se ven afectadas y siguen esperando su aprobación.\n\nSi algún canal lleva {markers}, póngale nombre con Editar nombres de parámetros; si no, pida un gate que este panel permita.",
    },
    missingMarkers:
      "Este archivo no tiene canales propios para {markers}, así que no puedo hacer el gating de las poblaciones que definen. Me detuve en lugar de usar otros canales en su lugar.\n\nSi algún canal lleva {markers}, póngale nombre con Editar nombres de parámetros; si no, pida un gate que este panel permita.",
    contextFullKept: {
      one: "Me detuve porque esta conversación llenó la ventana de contexto del modelo local. {count} acción que propuse por el camino no se ve afectada y sigue esperando su aprobación.\n\nInicie un chat nuevo para continuar o pida menos poblaciones a la vez.",
      other:
        "Me detuve porque esta conversación llenó la ventana de contexto del modelo local. Las {count} acciones que propuse por el camino no se ven afectadas y siguen esperando su aprobación.\n\nInicie un chat nuevo para continuar o pida menos poblaciones a la vez.",
    },
    contextFull:
      "Me detuve porque esta conversación llenó la ventana de contexto del modelo local.\n\nInicie un chat nuevo para continuar o pida menos poblaciones a la vez.",
  },
};
