/*
 * Builds fixed request bodies for the AI targets of the service tests. ordersPage and context put
 * together one page and one table through the records' toJson forms, and files gives a one-file
 * list. forTarget starts from context, then removes or adds the keys each target takes. Every call
 * builds fresh values, so callers may edit the returned Json freely.
 */
#pragma once

#include "core/json.h"
#include "models/project_records.h"

#include <QString>

/// Request bodies of the AI targets as the studio builds them, from the records' own JSON forms.
namespace Velmora::Test::AiBodies {

inline PageSpec ordersPage()
{
    PageSpec page;
    page.id = QStringLiteral("orders");
    page.title = QStringLiteral("Orders");
    page.route = QStringLiteral("/orders");
    page.purpose = QStringLiteral("Lists the orders.");
    page.pattern = PagePattern::list;
    page.roles = { QStringLiteral("admin") };
    page.tables = { QStringLiteral("orders") };
    page.endpoints = { PageEndpoint {
        QStringLiteral("GET"), QStringLiteral("/"), QStringLiteral("A page of orders.") } };
    return page;
}

// The orders table pairs an auto-increment primary key with a nullable foreign key into customers,
// so each body carries both kinds of key; the sign-in page comes before the orders page in the
// pages array.
inline Json context()
{
    TableInfo orders;
    orders.name = QStringLiteral("orders");
    ColumnInfo id;
    id.name = QStringLiteral("id");
    id.type = QStringLiteral("int");
    id.primaryKey = true;
    id.autoIncrement = true;
    ColumnInfo customer;
    customer.name = QStringLiteral("customer_id");
    customer.type = QStringLiteral("int");
    customer.nullable = true;
    customer.hasDefault = false;
    customer.references = ColumnRef { QStringLiteral("customers"), QStringLiteral("id") };
    orders.columns = { id, customer };

    Json pages = Json::array();
    pages.push_back(PageSpec::signIn().toJson());
    pages.push_back(ordersPage().toJson());
    // authOptions starts from the AuthOptions defaults, and registerWith is then replaced by a
    // one-item array.
    Json authOptions = AuthOptions {}.toJson();
    authOptions["registerWith"] = Json::array({ "email" });
    return Json { { "concept", "A shop's order book." }, { "databaseType", "mysql" },
        { "tables", Json::array({ orders.toJson() }) }, { "auth", AuthInfo {}.toJson() },
        { "roles", Json::array({ "admin", "clerk" }) }, { "pages", pages }, { "signInLayout", "centered" },
        { "authOptions", authOptions } };
}

inline Json files()
{
    return Json::array(
        { Json { { "path", "api/src/routes/orders.js" }, { "content", "export default null;\n" } } });
}

/// A valid body for each target.
inline Json forTarget(const QString& target)
{
    Json body = context();
    // A target that matches no branch falls through every test and gets the plain context
    // unchanged.
    if (target == QLatin1String("app-plan")) {
        body.erase("pages");
        body.erase("roles");
        body.erase("signInLayout");
    } else if (target == QLatin1String("app-change")) {
        body["instruction"] = "Add invoices.";
    } else if (target == QLatin1String("schema")) {
        // schema replaces the whole body instead of editing it, so it keeps only concept,
        // databaseType and instruction, and it uses postgres where context uses mysql.
        body = Json { { "concept", "A shop's order book." }, { "databaseType", "postgres" },
            { "instruction", "Add a notes column." } };
    } else if (target == QLatin1String("page-edit")) {
        body["page"] = ordersPage().toJson();
        body["files"] = files();
        body["instruction"] = "Sort by date.";
    } else if (target == QLatin1String("page-suggest")) {
        body["page"] = ordersPage().toJson();
        body["files"] = files();
        body["avoid"] = Json::array({ "Search as you type" });
    } else if (target == QLatin1String("page-code")) {
        body["page"] = ordersPage().toJson();
    } else if (target == QLatin1String("seed-data")) {
        // seed-data keeps tables and roles but drops pages; existingIds lists ids under customers,
        // the table that the customer_id column references.
        body.erase("pages");
        body["rowsPerTable"] = 8;
        body["onlyTables"] = Json::array({ "orders" });
        body["existingIds"] = Json { { "customers", Json::array({ "1", "2" }) } };
    } else if (target == QLatin1String("build-fix")) {
        body["log"] = "api/src/routes/orders.js: SyntaxError";
        body["files"] = files();
    }
    return body;
}

} // namespace Velmora::Test::AiBodies
