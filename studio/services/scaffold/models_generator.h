#pragma once

#include "models/project_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

/// Turns the schema as the studio last read it into the generated API's Sequelize models: one
/// file per table in api/src/models/ and an index.js that defines them all, wires the
/// associations the foreign keys imply and exports a lookup by table name.
///
/// Text only: the scaffold writes what build() returns and deletes what staleFiles() names.
namespace Velmora {

struct ModelSpec {
    TableInfo table;
    QString name; // the model's name and its file's stem

    bool operator==(const ModelSpec&) const = default;
};

struct ModelAssociation {
    enum class Kind { belongsTo, hasMany };

    Kind kind = Kind::belongsTo;
    QString source; // model names
    QString target;
    QString alias; // the association's `as`
    QString foreignKey; // the referencing column
    QString key; // the referenced column: targetKey of a belongsTo, sourceKey of a hasMany

    bool operator==(const ModelAssociation&) const = default;
};

struct ModelsPlan {
    QList<ModelSpec> models;
    QList<ModelAssociation> associations;

    bool operator==(const ModelsPlan&) const = default;
};

/// The files of the models folder in write order: (project-relative path, text).
using ModelFiles = QList<std::pair<QString, QString>>;

class ModelsGenerator {
public:
    static constexpr const char* kFolder = "api/src/models/";

    /// Models in table-name order with unique names, then the associations of every foreign key
    /// whose table has a model.
    static ModelsPlan plan(const QList<TableInfo>& tables);
    /// One file per model in plan order, then index.js.
    static ModelFiles build(const QList<TableInfo>& tables);
    /// The Sequelize data type expression for an SQL column type.
    static QString dataType(const QString& sqlType);
    /// The names among `jsFileNamesInFolder` (the .js files now in the models folder) that
    /// `files` does not write, compared in lower case: what a write deletes first, so that models
    /// of dropped tables, and anything else left there, disappear.
    static QStringList staleFiles(const QStringList& jsFileNamesInFolder, const ModelFiles& files);

    /// A JavaScript single-quoted literal: backslash doubled, quote escaped, line breaks, tabs
    /// and other control characters as escapes.
    static QString _str(const QString& text);
    /// A property name: bare when it is an identifier, else quoted.
    static QString _key(const QString& name);
    /// The text split at every run of characters other than ASCII letters and digits.
    static QStringList _words(const QString& text);
    static QString _pascal(const QString& text);
    static QString _camel(const QString& text);
    /// The name a foreign key column is about: "customer_id" and "customerId" give "customer".
    static QString _fkBase(const QString& column);
};

} // namespace Velmora
