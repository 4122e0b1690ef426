// Le cycle de mise à jour : état du téléchargement, boîtes de dialogue et réglages.
export default {
  downloading: {
    title: "Téléchargement de {version}",
    progressUnknown: "Téléchargement… Vous pouvez continuer à travailler.",
    progress: "{percent} % : vous pouvez continuer à travailler.",
  },
  upToDate: { title: "Vous êtes à jour", body: "Aucune version plus récente n’est disponible." },
  failed: {
    check: "Impossible de rechercher des mises à jour",
    download: "La mise à jour n’a pas pu être téléchargée",
    install: "La mise à jour n’a pas pu être installée",
    noSourceHint:
      "Aucune source de mises à jour n’est configurée pour cette version, elle ne peut donc pas en rechercher. Les versions plus récentes s’obtiennent là où celle-ci a été installée.",
    serverHint: "Le serveur de mises à jour a été joint, mais sa réponse n’était pas exploitable. Réessayez plus tard.",
    offlineHint: "C’est normal sur une machine sans accès à Internet.",
    installHint: "Rien n’a été modifié. Vous pouvez réessayer depuis Rechercher des mises à jour.",
  },
  installing: { title: "Installation de {version}", body: "Morvantix FCS se fermera et redémarrera à la fin de l’installation." },
  ready: {
    title: "La version {version} est prête à être installée",
    body: "Elle a été téléchargée et vérifiée ; rien n’est encore installé. L’installation ferme Morvantix FCS puis le redémarre ; il vous sera d’abord proposé d’enregistrer le travail en cours.",
  },
  available: {
    title: "La version {version} est disponible",
    body: "La mise à jour est signée par Morvantix et vérifiée avant son installation. Elle se télécharge en arrière-plan ; vous choisissez quand l’installer.",
  },
  actions: { close: "Fermer", later: "Plus tard", installAndRestart: "Installer et redémarrer", notNow: "Pas maintenant", download: "Télécharger" },
  settings: {
    title: "Mises à jour",
    autoCheck: "Rechercher automatiquement les mises à jour au démarrage",
    note: "Les mises à jour ne sont jamais installées sans votre accord, ni appliquées sans un redémarrage que vous choisissez.",
    checkNow: "Rechercher des mises à jour",
    checking: "Recherche…",
  },
};
