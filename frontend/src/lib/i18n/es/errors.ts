// Los textos de error fijos del núcleo, bajo las claves de las reglas que los reconocen.
export default {
  fcs: {
    openFailed: "No se pudo abrir el archivo FCS: {reason}",
    io: "Error de E/S: {detail}",
    parse: "Error al leer el archivo FCS: {detail}",
    unsupportedVersion: "Versión de FCS no admitida: {version}",
    unsupportedDataType: "Tipo de datos no admitido: {type}",
    missingKeyword: "Falta un keyword obligatorio: {keyword}",
    invalidKeyword: "Valor no válido para el keyword {keyword}: {value}",
    singularMatrix: "La matriz es singular y no se puede invertir",
    dimensionMismatch: "Las dimensiones no coinciden: se esperaba {expected} y se obtuvo {actual}",
  },
  file: {
    couldNotRead: "No se pudo leer {path}: {detail}",
    couldNotWrite: "No se pudo escribir {path}: {detail}",
    outputNotAbsolute: "La ruta de salida debe ser absoluta: {path}",
    parentMissing: "La carpeta superior no existe: {path}",
    createFailed: "No se pudo crear el archivo: {detail}",
    writeFailed: "Error de escritura: {detail}",
    writeCsvFailed: "No se pudo escribir el CSV: {detail}",
    writePdfFailed: "No se pudo escribir el PDF: {detail}",
    generatePdfFailed: "No se pudo generar el PDF: {detail}",
    templateExtension: "Las plantillas de gates usan la extensión .{ext}: {path}",
    templateTooLarge: "{path} es demasiado grande para ser una plantilla de gates.",
  },
  workspace: {
    loadFailed: "No se pudo cargar el espacio de trabajo: {detail}",
    writeTempFailed: "No se pudo escribir el archivo temporal del espacio de trabajo: {detail}",
    finalizeFailed: "No se pudo completar el guardado del espacio de trabajo: {detail}",
  },
  compensation: {
    readFailed: "No se pudo leer el archivo de compensación: {detail}",
    empty: "El archivo de compensación está vacío",
    noChannels: "No se encontraron canales en la cabecera del archivo de compensación",
    rowCount: "Se esperaban {expected} filas de datos para {channels} canales y hay {actual}",
    invalidNumber: "Número no válido «{value}» en la fila {row}, columna {col}",
    writeFailed: "No se pudo escribir el archivo de compensación: {detail}",
    finalizeFailed: "No se pudo completar el guardado de la compensación: {detail}",
    channelMissing: "No se encuentra el canal «{channel}» en el archivo FCS",
    invalidSpillover: "Matriz de spillover no válida: se esperaban {expected} valores para {channels} canales",
    matrixFailed: "No se pudo crear la matriz de compensación: {reason}",
    applyFailed: "No se pudo aplicar la compensación: {reason}",
    autoFailed: "Error en la compensación automática: {reason}",
    noSingleStain: "No se han indicado controles de tinción única",
    noDetectors: "No se han indicado canales de detector",
    noFmo: "No se han indicado controles FMO",
    fmoFailed: "Error al calcular los umbrales FMO: {reason}",
  },
  stats: {
    computeFailed: "No se pudieron calcular las estadísticas: {reason}",
    needTwoGroups: "Se necesitan al menos 2 grupos para comparar",
    groupEmpty: "El grupo «{group}» no tiene eventos",
    tTestTwoGroups: "La prueba t requiere exactamente 2 grupos",
    mannWhitneyTwoGroups: "La prueba U de Mann-Whitney requiere exactamente 2 grupos",
    curveTooFewPoints: "Se necesitan al menos 4 puntos para ajustar la curva",
    curveLengthMismatch: "Las concentraciones y las respuestas deben tener la misma longitud",
    pairedTwoGroups: "Una prueba pareada compara exactamente 2 grupos",
    pairedLengthMismatch:
      "Una prueba pareada necesita el mismo número de valores en ambos grupos: «{first}» tiene {firstCount} y «{second}» tiene {secondCount}",
    pairedTooFewPairs: "Una prueba pareada necesita al menos {needed} pares completos; se han encontrado {complete}",
    pairedConstant: "Todos los pares difieren en la misma cantidad, así que la prueba t pareada no está definida (las diferencias no tienen dispersión)",
    pairedAllZero: "Todos los pares tienen diferencia cero, así que la prueba de Wilcoxon no tiene nada que ordenar",
  },
  labels: {
    notLoadedColour:
      "El conjunto de etiquetas «{set}» no está cargado, así que estos puntos no se pueden colorear con él. Vuelva a importar las etiquetas de este archivo.",
    notLoadedEvaluate:
      "El conjunto de etiquetas «{set}» no está cargado, así que la población que define no se puede evaluar. Vuelva a importar las etiquetas de este archivo.",
    otherFile:
      "El conjunto de etiquetas «{set}» ({source}) se creó para {file}, no para este archivo. Las etiquetas se asignan por índice de evento, así que aplicarlas aquí contaría células equivocadas. Vuelva a importar las etiquetas de este archivo.",
    eventMismatch:
      "estas etiquetas describen {labels} eventos y este archivo tiene {events}; se calcularon para otro archivo, así que aquí no se pueden contar",
  },
  embedding: {
    gateOnEmbedding:
      "Todavía no se puede hacer gating sobre {axes}. Se calculan a partir de una submuestra de este archivo, así que un gate dibujado ahí indicaría un porcentaje del archivo completo, muy inferior a lo que ve. Use el embedding para explorar y haga el gating sobre parámetros medidos.",
    badParameter: "No se puede hacer el embedding sobre el parámetro {index}: está fuera de rango o es una columna calculada. Use canales medidos.",
    failed: "Error en el embedding: {reason}",
  },
};
