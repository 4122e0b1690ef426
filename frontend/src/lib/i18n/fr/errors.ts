// Les textes d’erreur fixes du cœur, sous les clés des règles qui les reconnaissent.
export default {
  fcs: {
    openFailed: "Impossible d’ouvrir le fichier FCS : {reason}",
    io: "Erreur d’E/S : {detail}",
    parse: "Erreur de lecture du fichier FCS : {detail}",
    unsupportedVersion: "Version FCS non prise en charge : {version}",
    unsupportedDataType: "Type de données non pris en charge : {type}",
    missingKeyword: "Mot-clé obligatoire manquant : {keyword}",
    invalidKeyword: "Valeur invalide pour le mot-clé {keyword} : {value}",
    singularMatrix: "La matrice est singulière et ne peut pas être inversée",
    dimensionMismatch: "Dimensions incohérentes : {expected} attendu, {actual} obtenu",
  },
  file: {
    couldNotRead: "Impossible de lire {path} : {detail}",
    couldNotWrite: "Impossible d’écrire {path} : {detail}",
    outputNotAbsolute: "Le chemin de sortie doit être absolu : {path}",
    parentMissing: "Le dossier parent n’existe pas : {path}",
    createFailed: "Impossible de créer le fichier : {detail}",
    writeFailed: "Échec de l’écriture : {detail}",
    writeCsvFailed: "Impossible d’écrire le CSV : {detail}",
    writePdfFailed: "Impossible d’écrire le PDF : {detail}",
    generatePdfFailed: "Impossible de générer le PDF : {detail}",
    templateExtension: "Les modèles de gates utilisent l’extension .{ext} : {path}",
    templateTooLarge: "{path} est trop volumineux pour être un modèle de gates.",
  },
  workspace: {
    loadFailed: "Impossible de charger l’espace de travail : {detail}",
    writeTempFailed: "Impossible d’écrire le fichier temporaire de l’espace de travail : {detail}",
    finalizeFailed: "Impossible de terminer l’enregistrement de l’espace de travail : {detail}",
  },
  compensation: {
    readFailed: "Impossible de lire le fichier de compensation : {detail}",
    empty: "Fichier de compensation vide",
    noChannels: "Aucun canal trouvé dans l’en-tête du fichier de compensation",
    rowCount: "{expected} lignes de données attendues pour {channels} canaux, {actual} obtenues",
    invalidNumber: "Nombre invalide « {value} » à la ligne {row}, colonne {col}",
    writeFailed: "Impossible d’écrire le fichier de compensation : {detail}",
    finalizeFailed: "Impossible de terminer l’enregistrement de la compensation : {detail}",
    channelMissing: "Canal « {channel} » introuvable dans le fichier FCS",
    invalidSpillover: "Matrice de spillover invalide : {expected} valeurs attendues pour {channels} canaux",
    matrixFailed: "Impossible de créer la matrice de compensation : {reason}",
    applyFailed: "Impossible d’appliquer la compensation : {reason}",
    autoFailed: "Échec de la compensation automatique : {reason}",
    noSingleStain: "Aucun contrôle simple marquage fourni",
    noDetectors: "Aucun canal de détecteur indiqué",
    noFmo: "Aucun contrôle FMO fourni",
    fmoFailed: "Échec du calcul des seuils FMO : {reason}",
  },
  stats: {
    computeFailed: "Impossible de calculer les statistiques : {reason}",
    needTwoGroups: "Il faut au moins 2 groupes pour une comparaison",
    groupEmpty: "Le groupe « {group} » n’a aucun événement",
    tTestTwoGroups: "Le test t exige exactement 2 groupes",
    mannWhitneyTwoGroups: "Le test U de Mann-Whitney exige exactement 2 groupes",
    curveTooFewPoints: "Il faut au moins 4 points pour ajuster une courbe",
    curveLengthMismatch: "Les concentrations et les réponses doivent être de même longueur",
    pairedTwoGroups: "Un test apparié compare exactement 2 groupes",
    pairedLengthMismatch:
      "Un test apparié exige le même nombre de valeurs dans les deux groupes : « {first} » en a {firstCount}, « {second} » en a {secondCount}",
    pairedTooFewPairs: "Un test apparié exige au moins {needed} paires complètes ; {complete} trouvées",
    pairedConstant: "Toutes les paires diffèrent de la même quantité : le test t apparié n’est donc pas défini (les différences n’ont aucune dispersion)",
    pairedAllZero: "Toutes les paires ont une différence nulle : le test de Wilcoxon n’a donc rien à classer",
  },
  labels: {
    notLoadedColour:
      "Le jeu d’étiquettes « {set} » n’est pas chargé ; ces points ne peuvent donc pas être colorés selon lui. Réimportez les étiquettes de ce fichier.",
    notLoadedEvaluate:
      "Le jeu d’étiquettes « {set} » n’est pas chargé ; la population qu’il définit ne peut donc pas être évaluée. Réimportez les étiquettes de ce fichier.",
    otherFile:
      "Le jeu d’étiquettes « {set} » ({source}) a été créé pour {file}, pas pour ce fichier. Les étiquettes sont associées par index d’événement ; les appliquer ici compterait les mauvaises cellules. Réimportez les étiquettes de ce fichier.",
    eventMismatch:
      "ces étiquettes décrivent {labels} événements et ce fichier en a {events} ; elles ont été calculées pour un autre fichier et ne peuvent donc pas être comptées ici",
  },
  embedding: {
    gateOnEmbedding:
      "Le gating sur {axes} n’est pas encore disponible. Ces axes sont calculés sur un sous-échantillon de ce fichier : un gate dessiné dessus donnerait un pourcentage du fichier entier, bien inférieur à ce que vous voyez. Utilisez l’embedding pour explorer, et faites le gating sur des paramètres mesurés.",
    badParameter:
      "Impossible de calculer un embedding sur le paramètre {index} : il est hors limites ou c’est lui-même une colonne calculée. Utilisez des canaux mesurés.",
    failed: "Échec de l’embedding : {reason}",
  },
};
